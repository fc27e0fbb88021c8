/*
 * Pulls one named stream out of an OLE compound file held in memory. Opening checks the header,
 * then loads the allocation table, the directory and, where present, the table and bytes of the
 * mini sectors; each of these steps relies on earlier ones. A lookup then walks the directory for
 * the name, and the stream's bytes are gathered by following its chain, through whole sectors of
 * the file or through mini sectors, depending on its size. The opened file merely views the
 * caller's bytes, while the returned string owns its copy.
 */
#include "compound_file.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "source_failure.hpp"
#include "xlsb_records.hpp"

namespace velkora::compare::spreadsheet {
namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
constexpr std::uint32_t kLastRegularSector = 0xFFFFFFFA;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kHeaderTableEntries = 109;
constexpr std::size_t kEntrySize = 128;
constexpr std::uint8_t kStreamEntry = 2;
constexpr std::string_view kSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

std::unexpected<SourceReadError> damaged(std::string_view what) {
    return source_failure(SourceErrorKind::Damaged, fmt::format("файл OLE повреждён: {}", what));
}

// The fields at `at` of bytes known to hold them.
std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(xlsb::little_endian(bytes.substr(at, 4)));
}

std::uint16_t u16_at(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(xlsb::little_endian(bytes.substr(at, 2)));
}

// Objects come from open(), since the constructor leaves the tables unread. file_ is a view, so
// the file's bytes must outlive the object.
class CompoundFile {
public:
    static std::expected<CompoundFile, SourceReadError> open(std::string_view file);
    std::expected<std::string, SourceReadError> stream(std::initializer_list<std::u16string_view> names) const;

private:
    explicit CompoundFile(std::string_view file) : file_(file) {}
    std::optional<std::string_view> sector(std::uint32_t number) const;
    std::expected<std::string, SourceReadError> chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                                      std::size_t unit, const std::string_view* container) const;
    std::expected<void, SourceReadError> read_allocation_table();
    std::optional<std::size_t> find_entry(std::initializer_list<std::u16string_view> names) const;

    std::string_view file_;
    std::size_t sector_size_ = 512;
    std::size_t mini_sector_size_ = 64;
    std::uint32_t mini_cutoff_ = 4096;
    // Entry n holds the number of the sector that follows sector n, or kEndOfChain; mini_fat_ does
    // the same for mini sectors.
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> mini_fat_;
    std::string directory_;
    std::string mini_stream_;
};

std::optional<std::string_view> CompoundFile::sector(std::uint32_t number) const {
    if (number > kLastRegularSector) return std::nullopt;
    // The header takes up the place of one sector, so sector 0 starts at 512 with 512-byte sectors
    // and at 4096 with 4096-byte ones. Widening before the addition keeps the offset from wrapping
    // in 32 bits.
    const std::size_t at = (std::size_t{number} + 1) * sector_size_;
    // Comparing `at` first keeps the subtraction from wrapping below zero; a last sector cut short
    // by the end of the file is refused.
    if (at > file_.size() || file_.size() - at < sector_size_) return std::nullopt;
    return file_.substr(at, sector_size_);
}

// The bytes of a chain of sectors (or of mini sectors inside `container`), in chain order. A chain
// longer than its table, or one that leaves it, is damage.
std::expected<std::string, SourceReadError> CompoundFile::chain(const std::vector<std::uint32_t>& table,
                                                                std::uint32_t start, std::size_t unit,
                                                                const std::string_view* container) const {
    std::string out;
    for (std::uint32_t at = start, steps = 0; at != kEndOfChain; at = table[at], ++steps) {
        // The step count stops chains that loop: one without repeats has at most table.size()
        // links. A start of kEndOfChain skips the loop and gives an empty string.
        if (at >= table.size() || steps >= table.size()) return damaged("цепочка секторов разорвана");
        if (container != nullptr) {
            const std::size_t offset = std::size_t{at} * unit;
            if (offset > container->size() || container->size() - offset < unit)
                return damaged("мини-поток обрывается");
            out += container->substr(offset, unit);
        } else {
            const auto bytes = sector(at);
            if (!bytes) return damaged("файл обрывается");
            out += *bytes;
        }
    }
    return out;
}

// The allocation table: its sectors listed in the header, then in the chain of extension sectors.
std::expected<void, SourceReadError> CompoundFile::read_allocation_table() {
    const std::uint32_t count = u32_at(file_, 0x2C);
    std::vector<std::uint32_t> sectors;
    for (std::size_t i = 0; i < kHeaderTableEntries && sectors.size() < count; ++i)
        sectors.push_back(u32_at(file_, 0x4C + 4 * i));
    const std::size_t per_sector = sector_size_ / 4;
    std::uint32_t extension = u32_at(file_, 0x44);
    // Runs when more than 109 table sectors are declared. A 512-byte extension sector holds 127 of
    // their numbers and, in its last four bytes, the number of the next extension sector. The step
    // limit ends a looping chain.
    for (std::size_t steps = 0; sectors.size() < count; ++steps) {
        const auto bytes = sector(extension);
        if (!bytes || steps > file_.size() / sector_size_) return damaged("таблица размещения обрывается");
        for (std::size_t i = 0; i + 1 < per_sector && sectors.size() < count; ++i)
            sectors.push_back(u32_at(*bytes, 4 * i));
        extension = u32_at(*bytes, 4 * (per_sector - 1));
    }
    // Order matters: an entry's place in fat_ is the number of the sector it speaks for, so the
    // table sectors must be joined in list order.
    for (const std::uint32_t number : sectors) {
        const auto bytes = sector(number);
        if (!bytes) return damaged("таблица размещения обрывается");
        for (std::size_t i = 0; i < per_sector; ++i) fat_.push_back(u32_at(*bytes, 4 * i));
    }
    return {};
}

std::expected<CompoundFile, SourceReadError> CompoundFile::open(std::string_view file) {
    if (file.size() < kHeaderSize || !file.starts_with(kSignature)) return damaged("заголовок повреждён");
    CompoundFile compound(file);
    const std::uint16_t sector_shift = u16_at(file, 0x1E);
    const std::uint16_t mini_shift = u16_at(file, 0x20);
    if ((sector_shift != 9 && sector_shift != 12) || mini_shift != 6) return damaged("размер сектора неизвестен");
    // Must be set before the allocation table is read, as sector() works with it: shift 9 gives
    // 512 bytes, 12 gives 4096.
    compound.sector_size_ = std::size_t{1} << sector_shift;
    compound.mini_sector_size_ = std::size_t{1} << mini_shift;
    compound.mini_cutoff_ = u32_at(file, 0x38);
    if (auto table = compound.read_allocation_table(); !table)
        return std::unexpected<SourceReadError>(std::move(table.error()));
    auto directory = compound.chain(compound.fat_, u32_at(file, 0x30), compound.sector_size_, nullptr);
    if (!directory) return std::unexpected<SourceReadError>(std::move(directory.error()));
    compound.directory_ = std::move(*directory);
    // Guarantees that entry 0, the root, is whole, so the fixed reads at 76 and 116 stay inside
    // the directory.
    if (compound.directory_.size() < kEntrySize) return damaged("нет каталога");
    // Without mini sectors both mini_fat_ and mini_stream_ stay empty, and a stream that needs
    // them fails in chain().
    if (const std::uint32_t first_mini = u32_at(file, 0x3C); first_mini != kEndOfChain && first_mini != kNoEntry) {
        auto mini_table = compound.chain(compound.fat_, first_mini, compound.sector_size_, nullptr);
        if (!mini_table) return std::unexpected<SourceReadError>(std::move(mini_table.error()));
        for (std::size_t i = 0; i + 4 <= mini_table->size(); i += 4)
            compound.mini_fat_.push_back(u32_at(*mini_table, i));
        // The root entry's stream holds the mini sectors.
        auto container = compound.chain(compound.fat_, u32_at(compound.directory_, 116), compound.sector_size_,
                                        nullptr);
        if (!container) return std::unexpected<SourceReadError>(std::move(container.error()));
        compound.mini_stream_ = std::move(*container);
    }
    return compound;
}

bool same_name(std::string_view entry, std::u16string_view name) {
    // The stored length counts bytes with the closing zero, so "Book" must have (4 + 1) * 2 = 10.
    // The limit of 64 keeps the comparison inside the name field. Case is folded for a to z alone.
    const std::size_t length = u16_at(entry, 64);
    if (length != (name.size() + 1) * 2 || length > 64) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char16_t c = u16_at(entry, 2 * i);
        char16_t wanted = name[i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        if (wanted >= u'a' && wanted <= u'z') wanted = static_cast<char16_t>(wanted - 32);
        if (c != wanted) return false;
    }
    return true;
}

// The stream among the root storage's children (the tree of siblings under the root's child).
std::optional<std::size_t> CompoundFile::find_entry(std::initializer_list<std::u16string_view> names) const {
    const std::size_t entries = directory_.size() / kEntrySize;
    for (const std::u16string_view name : names) {
        // The walk starts over for each name, so an earlier name wins wherever it sits in the
        // tree. It does not rely on the siblings' sort order; `seen` ends loops, and a link of
        // kNoEntry is dropped as out of range.
        std::vector<std::uint32_t> pending{u32_at(directory_, 76)};
        std::vector<bool> seen(entries);
        while (!pending.empty()) {
            const std::uint32_t index = pending.back();
            pending.pop_back();
            if (index >= entries || seen[index]) continue;
            seen[index] = true;
            // Cut from a view because std::string::substr would return a temporary copy and leave
            // `entry` dangling.
            const std::string_view entry = std::string_view(directory_).substr(index * kEntrySize, kEntrySize);
            if (static_cast<std::uint8_t>(entry[66]) == kStreamEntry && same_name(entry, name)) return index;
            // Sibling links are followed but not an entry's own child link, so streams inside
            // nested storages are not found.
            pending.push_back(u32_at(entry, 68));
            pending.push_back(u32_at(entry, 72));
        }
    }
    return std::nullopt;
}

std::expected<std::string, SourceReadError> CompoundFile::stream(
    std::initializer_list<std::u16string_view> names) const {
    const auto index = find_entry(names);
    if (!index) return source_failure(SourceErrorKind::MissingPart, "в файле нет книги");
    const std::string_view entry = std::string_view(directory_).substr(*index * kEntrySize, kEntrySize);
    const std::uint32_t start = u32_at(entry, 116);
    const std::uint32_t size = u32_at(entry, 120);
    const std::string_view container(mini_stream_);
    // A stream exactly as long as the cutoff lies in regular sectors.
    auto bytes = size < mini_cutoff_ ? chain(mini_fat_, start, mini_sector_size_, &container)
                                     : chain(fat_, start, sector_size_, nullptr);
    if (!bytes) return std::unexpected<SourceReadError>(std::move(bytes.error()));
    // Chains come in whole units: 5000 bytes in 512-byte sectors arrive as 5120 and are cut back
    // to 5000.
    if (bytes->size() < size) return damaged("поток короче своего размера");
    bytes->resize(size);
    return bytes;
}

}  // namespace

std::expected<std::string, SourceReadError> compound_stream(std::string_view file,
                                                            std::initializer_list<std::u16string_view> names) {
    auto compound = CompoundFile::open(file);
    if (!compound) return std::unexpected<SourceReadError>(std::move(compound.error()));
    return compound->stream(names);
}

}  // namespace velkora::compare::spreadsheet
