#include "fonts/sfnt_summary.hpp"

#include <cstdint>

namespace velkora::pdf::detail {
namespace {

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
    std::int16_t i16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
    std::uint32_t u32(std::size_t at) const {
        return (static_cast<std::uint32_t>(u16(at)) << 16) | u16(at + 2);
    }
};

constexpr std::size_t kOffsetTable = 12, kTableRecord = 16;
constexpr std::size_t kHeadBytes = 54, kHheaBytes = 36, kMaxpBytes = 6, kPostBytes = 32;
constexpr std::uint16_t kMinUnitsPerEm = 16, kMaxUnitsPerEm = 16384;

// The table directory of the face at `start`: a table by its tag; empty when it is missing or
// runs past the end of the file.
class Directory {
public:
    static std::optional<Directory> at(std::string_view file, std::size_t start) {
        if (start > file.size() || file.size() - start < kOffsetTable) return std::nullopt;
        const Bytes header{file.substr(start)};
        const std::uint32_t version = header.u32(0);
        if (version != 0x00010000 && version != tag("true") && version != tag("OTTO")) return std::nullopt;
        const std::size_t count = header.u16(4);
        if (header.bytes.size() - kOffsetTable < count * kTableRecord) return std::nullopt;
        return Directory(file, header.bytes.substr(kOffsetTable, count * kTableRecord));
    }

    std::string_view table(std::uint32_t wanted) const {
        const Bytes records{records_};
        for (std::size_t at = 0; at < records_.size(); at += kTableRecord) {
            if (records.u32(at) != wanted) continue;
            const std::size_t offset = records.u32(at + 8), length = records.u32(at + 12);
            if (offset > file_.size() || length > file_.size() - offset) return {};
            return file_.substr(offset, length);
        }
        return {};
    }

private:
    Directory(std::string_view file, std::string_view records) : file_(file), records_(records) {}
    std::string_view file_;
    std::string_view records_;
};

// The face a file holds first: itself, or the first of a collection.
std::optional<Directory> first_face(std::string_view file) {
    if (file.size() >= 16 && Bytes{file}.u32(0) == tag("ttcf")) return Directory::at(file, Bytes{file}.u32(12));
    return Directory::at(file, 0);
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
    values.descender = static_cast<std::int16_t>(-static_cast<std::int16_t>(os2.u16(76)));
}

}  // namespace

std::optional<SfntSummary> read_sfnt_summary(std::string_view file) {
    const std::optional<Directory> directory = first_face(file);
    if (!directory) return std::nullopt;
    const Bytes head{directory->table(tag("head"))}, hhea{directory->table(tag("hhea"))};
    if (head.bytes.size() < kHeadBytes || hhea.bytes.size() < kHheaBytes ||
        directory->table(tag("maxp")).size() < kMaxpBytes)
        return std::nullopt;
    SfntSummary summary;
    SfntFaceValues& values = summary.values;
    values.units_per_em = head.u16(18);
    if (values.units_per_em < kMinUnitsPerEm || values.units_per_em > kMaxUnitsPerEm) return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) values.bbox[i] = head.i16(36 + 2 * i);
    const Bytes os2{directory->table(tag("OS/2"))};
    read_os2(os2, values);
    read_vertical_metrics(hhea, os2, values);
    if (const Bytes post{directory->table(tag("post"))}; post.bytes.size() >= kPostBytes) {
        values.italic_angle = static_cast<double>(static_cast<std::int32_t>(post.u32(4))) / 65536.0;
        values.fixed_pitch = post.u32(12) != 0;
    }
    summary.name_table = directory->table(tag("name"));
    return summary;
}

}  // namespace velkora::pdf::detail
