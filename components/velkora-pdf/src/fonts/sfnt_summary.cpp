/*
 * Parses a font's table directory and a handful of its tables through a range reader that yields
 * either all the bytes asked for or nothing, so one parser serves both memory and an open file.
 * The directory records are read once into a Directory, which then fetches tables by tag as owned
 * strings. Required tables are checked for length before a field is decoded, and the fixed offsets
 * used afterwards rely on those checks. OS/2 is decoded before the vertical metrics, because they
 * fall back on it only once has_os2 is set.
 */
#include "fonts/sfnt_summary.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "fonts/file_reads.hpp"

namespace velkora::pdf::detail {
namespace {

// Packs four letters into the number that a big-endian read of them gives: "head" becomes
// 0x68656164, directly comparable with a u32 result.
constexpr std::uint32_t tag(const char (&name)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[3]));
}

// Big-endian reads inside one table; the caller checks the length first.
struct Bytes {
    std::string_view bytes;

    std::uint16_t u16(std::size_t at) const {
        return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                          static_cast<unsigned char>(bytes[at + 1]));
    }
    // The 16 bits are taken as two's complement, so 0xFF38 reads as -200.
    std::int16_t i16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
    std::uint32_t u32(std::size_t at) const { return (static_cast<std::uint32_t>(u16(at)) << 16) | u16(at + 2); }
};

// Sixteen bytes of a collection header reach just past the offset of the first face, which sits at
// byte 12.
constexpr std::size_t kOffsetTable = 12, kTableRecord = 16, kCollectionHeader = 16;
constexpr std::size_t kHeadBytes = 54, kHheaBytes = 36, kMaxpBytes = 6, kPostBytes = 32;
constexpr std::uint16_t kMinUnitsPerEm = 16, kMaxUnitsPerEm = 16384;

// The table directory of the face at `start`: a table by its tag, read whole; empty when it is
// missing or runs past the end of the file.
class Directory {
public:
    static std::optional<Directory> at(const SfntRangeReader& read, std::size_t start) {
        const std::optional<std::string> header = read(start, kOffsetTable);
        if (!header) return std::nullopt;
        const std::uint32_t version = Bytes{*header}.u32(0);
        if (version != 0x00010000 && version != tag("true") && version != tag("OTTO")) return std::nullopt;
        // The table count is at byte 4, so 10 tables ask for 160 bytes, starting 12 bytes after
        // the face's start. If the records are cut short, the whole directory is refused.
        std::optional<std::string> records = read(start + kOffsetTable, Bytes{*header}.u16(4) * kTableRecord);
        if (!records) return std::nullopt;
        return Directory(read, std::move(*records));
    }

    std::string table(std::uint32_t wanted) const {
        const Bytes records{records_};
        // The reader returned exactly count * kTableRecord bytes, so each step has a full record
        // and the reads up to at + 15 stay inside.
        for (std::size_t at = 0; at < records_.size(); at += kTableRecord) {
            if (records.u32(at) != wanted) continue;
            // Offsets in a record count from the start of the file, not of the face, so faces in a
            // collection need no adjustment. The first record with the tag decides; a later
            // duplicate is not tried even when this range cannot be read.
            return read_(records.u32(at + 8), records.u32(at + 12)).value_or(std::string());
        }
        return {};
    }

private:
    Directory(const SfntRangeReader& read, std::string records) : read_(read), records_(std::move(records)) {}
    // Held by reference: the reader must outlive the Directory.
    const SfntRangeReader& read_;
    std::string records_;
};

// The face a file holds first: itself, or the first of a collection.
std::optional<Directory> first_face(const SfntRangeReader& read) {
    // A file shorter than 16 bytes gives none here and is still tried as a plain face at offset 0.
    const std::optional<std::string> start = read(0, kCollectionHeader);
    if (start && Bytes{*start}.u32(0) == tag("ttcf")) return Directory::at(read, Bytes{*start}.u32(12));
    return Directory::at(read, 0);
}

// The bytes an OS/2 table of this version holds at least.
std::size_t os2_bytes_of_version(std::uint16_t version) {
    if (version == 0) return 78;
    if (version == 1) return 86;
    if (version <= 4) return 96;
    return 100;
}

void read_os2(Bytes os2, SfntFaceValues& values) {
    if (os2.bytes.size() < 2) return;
    const std::uint16_t version = os2.u16(0);
    // An accepted table has at least 78 bytes, which covers the fields up to byte 77, including
    // those read_vertical_metrics reads once has_os2 is set. On a refusal `values` is left
    // untouched.
    if (version == 0xFFFF || os2.bytes.size() < os2_bytes_of_version(version)) return;
    values.has_os2 = true;
    values.os2_version = version;
    values.os2_length = static_cast<std::uint32_t>(os2.bytes.size());
    values.weight_class = os2.u16(4);
    values.fs_selection = os2.u16(62);
    if (version >= 2) {
        values.x_height = os2.i16(86);
        values.cap_height = os2.i16(88);
    }
}

// hhea's ascender and descender; when both are 0, OS/2's typographic ones, or else its
// Windows ones.
void read_vertical_metrics(Bytes hhea, Bytes os2, SfntFaceValues& values) {
    values.ascender = hhea.i16(4);
    values.descender = hhea.i16(6);
    if (values.ascender != 0 || values.descender != 0 || !values.has_os2) return;
    const std::int16_t typo_ascender = os2.i16(68), typo_descender = os2.i16(70);
    if (typo_ascender != 0 || typo_descender != 0) {
        values.ascender = typo_ascender;
        values.descender = typo_descender;
        return;
    }
    values.ascender = static_cast<std::int16_t>(os2.u16(74));
    // The Windows descent is stored as a positive distance below the baseline, while `descender`
    // is negative there: 300 becomes -300.
    values.descender = static_cast<std::int16_t>(-static_cast<std::int16_t>(os2.u16(76)));
}

}  // namespace

std::optional<SfntSummary> read_sfnt_summary(const SfntRangeReader& read) {
    const std::optional<Directory> directory = first_face(read);
    if (!directory) return std::nullopt;
    const std::string head_table = directory->table(tag("head")), hhea_table = directory->table(tag("hhea"));
    const Bytes head{head_table}, hhea{hhea_table};
    if (head.bytes.size() < kHeadBytes || hhea.bytes.size() < kHheaBytes ||
        directory->table(tag("maxp")).size() < kMaxpBytes)
        return std::nullopt;
    SfntSummary summary;
    SfntFaceValues& values = summary.values;
    values.units_per_em = head.u16(18);
    if (values.units_per_em < kMinUnitsPerEm || values.units_per_em > kMaxUnitsPerEm) return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) values.bbox[i] = head.i16(36 + 2 * i);
    const std::string os2_table = directory->table(tag("OS/2"));
    read_os2(Bytes{os2_table}, values);
    read_vertical_metrics(hhea, Bytes{os2_table}, values);
    if (const std::string post = directory->table(tag("post")); post.size() >= kPostBytes) {
        // The angle is a signed 16.16 fixed-point number: 0xFFF40000 is -786432, which divided by
        // 65536 gives -12 degrees.
        values.italic_angle = static_cast<double>(static_cast<std::int32_t>(Bytes{post}.u32(4))) / 65536.0;
        values.fixed_pitch = Bytes{post}.u32(12) != 0;
    }
    summary.name_table = directory->table(tag("name"));
    return summary;
}

std::optional<SfntSummary> read_sfnt_summary(std::string_view file) {
    return read_sfnt_summary([file](std::size_t offset, std::size_t length) -> std::optional<std::string> {
        // Comparing with the remainder avoids a sum that could wrap. In a 100-byte file, offset 90
        // with length 20 fails because 20 > 10.
        if (offset > file.size() || length > file.size() - offset) return std::nullopt;
        return std::string(file.substr(offset, length));
    });
}

std::optional<SfntSummary> read_sfnt_summary_of_file(const std::filesystem::path& path) {
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat status {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0) return std::nullopt;
    const auto size = static_cast<std::size_t>(status.st_size);
    return read_sfnt_summary([&file, size](std::size_t offset, std::size_t length) -> std::optional<std::string> {
        // Checked before the buffer is allocated, so a corrupt record claiming gigabytes costs no
        // memory.
        if (offset > size || length > size - offset) return std::nullopt;
        std::string bytes(length, '\0');
        // A short count, as when the file shrank after fstat, makes the whole range missing
        // instead of leaving zeros at its end.
        if (read_range(file.fd, bytes.data(), length, offset) != static_cast<long>(length)) return std::nullopt;
        return bytes;
    });
}

}  // namespace velkora::pdf::detail
