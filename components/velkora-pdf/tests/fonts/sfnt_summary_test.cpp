// The font set's own reading of a face's tables, held against FreeType's reading of the same
// bytes: every vendor face, and faces altered where the two could part.

#include "fonts/sfnt_summary.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "velkora-pdf/font_program.hpp"

#include "test_support.hpp"

namespace velkora::pdf {
namespace {

namespace fs = std::filesystem;
using detail::read_sfnt_summary;

// Gives the same font bytes to the project's own table reader and to FreeType, and demands that
// both refuse them or both give equal values and name records. No expected values are written
// down: FreeType's answer is the reference, and a case only says how the bytes are changed. Small
// helpers find a table through the file's directory, so that one field can be overwritten or a
// table hidden under another tag. Reading straight from a file is compared with reading from
// memory, which was itself compared with FreeType just before.
const fs::path kVendorFonts = VELKORA_PDF_VENDOR_FONTS_DIR;

// The values compared field by field, so that a failure names the field.
void expect_same_values(const SfntFaceValues& ours, const SfntFaceValues& freetype, const std::string& what) {
    EXPECT_EQ(ours.units_per_em, freetype.units_per_em) << what;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ours.bbox[i], freetype.bbox[i]) << what << " bbox " << i;
    EXPECT_EQ(ours.ascender, freetype.ascender) << what;
    EXPECT_EQ(ours.descender, freetype.descender) << what;
    EXPECT_EQ(ours.has_os2, freetype.has_os2) << what;
    EXPECT_EQ(ours.os2_version, freetype.os2_version) << what;
    EXPECT_EQ(ours.os2_length, freetype.os2_length) << what;
    EXPECT_EQ(ours.weight_class, freetype.weight_class) << what;
    EXPECT_EQ(ours.fs_selection, freetype.fs_selection) << what;
    EXPECT_EQ(ours.cap_height, freetype.cap_height) << what;
    EXPECT_EQ(ours.x_height, freetype.x_height) << what;
    EXPECT_EQ(ours.italic_angle, freetype.italic_angle) << what;
    EXPECT_EQ(ours.fixed_pitch, freetype.fixed_pitch) << what;
}

// Both readings of the bytes: each refuses them, or both give the same values and names.
void expect_same_reading(const std::string& bytes, const std::string& what) {
    const auto freetype = FontProgramView::open_sfnt(FontBytes::hold(bytes));
    const auto ours = read_sfnt_summary(bytes);
    // Fatal, so that past this line both readings exist or neither does.
    ASSERT_EQ(ours.has_value(), freetype.has_value()) << what;
    // Both refused the bytes, which counts as agreement.
    if (!ours) return;
    expect_same_values(ours->values, freetype->sfnt_values(), what);
    // The summary carries the raw name table, so it is parsed here before it can be compared with
    // FreeType's records.
    EXPECT_EQ(read_name_records(ours->name_table), freetype->name_records()) << what;
}

TEST(SfntSummary, EveryVendorFaceReadsAsFreeTypeReadsIt) {
    // Counted so that an empty folder cannot let the loop pass without checking anything.
    std::size_t faces = 0;
    for (const auto& entry : fs::directory_iterator(kVendorFonts)) {
        // The comparison is case-sensitive, and other files in the folder are passed over.
        if (entry.path().extension() != ".ttf") continue;
        const std::string bytes = testing::read_file(entry.path().string());
        const std::string what = entry.path().filename().string();
        expect_same_reading(bytes, what);
        // Read from the file in place, the same.
        const auto in_memory = read_sfnt_summary(bytes);
        const auto in_place = detail::read_sfnt_summary_of_file(entry.path());
        ASSERT_TRUE(in_memory && in_place) << what;
        expect_same_values(in_place->values, in_memory->values, what);
        EXPECT_EQ(in_place->name_table, in_memory->name_table) << what;
        ++faces;
    }
    EXPECT_EQ(faces, 54u);
    // A file that cannot be opened gives an empty result.
    EXPECT_FALSE(detail::read_sfnt_summary_of_file(kVendorFonts / "missing.ttf"));
}

// Where a table of `file` lies: the offset of its record in the table directory.
std::size_t table_record(const std::string& file, std::string_view tag) {
    // The casts to unsigned char stop bytes of 0x80 and above from turning negative and spoiling
    // the sum.
    const auto u16 = [&](std::size_t at) {
        return (static_cast<unsigned char>(file[at]) << 8) | static_cast<unsigned char>(file[at + 1]);
    };
    // The table count is at byte 4. Records follow the 12-byte header at 16 bytes each, so the
    // third one starts at 44.
    for (std::size_t i = 0; i < static_cast<std::size_t>(u16(4)); ++i)
        if (std::string_view(file).substr(12 + 16 * i, 4) == tag) return 12 + 16 * i;
    // Records the failure and goes on, since a function that returns a value cannot use a fatal
    // assertion.
    ADD_FAILURE() << "no table " << tag;
    return 0;
}

std::size_t table_offset(const std::string& file, std::string_view tag) {
    // A record holds tag, checksum, offset and length, four bytes each, so the offset is 8 bytes
    // in.
    const std::size_t record = table_record(file, tag) + 8;
    std::size_t offset = 0;
    // Built from the high byte down: 00 01 02 03 becomes 0x00010203.
    for (std::size_t i = 0; i < 4; ++i) offset = (offset << 8) | static_cast<unsigned char>(file[record + i]);
    return offset;
}

// Overwrites two bytes in place, so the file keeps its length and the table offsets stay valid.
// Both bytes must lie inside the file.
void put_u16(std::string& file, std::size_t at, std::uint16_t value) {
    file[at] = static_cast<char>(value >> 8);
    file[at + 1] = static_cast<char>(value & 0xFF);
}

TEST(SfntSummary, AlteredFacesReadAsFreeTypeReadsThem) {
    const std::string original = testing::read_file((kVendorFonts / "DejaVuSans.ttf").string());
    struct Case {
        const char* what;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*alter)(std::string&);
    };
    // Bytes 4 and 6 of hhea are the ascender and descender, 68 and 70 of OS/2 the typographic
    // pair, and 18 of head the units per em. Changing a tag hides a table without moving others. A
    // cut at 40 bytes leaves the header, one whole record up to byte 28 and part of a second.
    const Case cases[] = {
        {"hhea ascender and descender 0: OS/2's typographic ones",
         [](std::string& f) {
             put_u16(f, table_offset(f, "hhea") + 4, 0);
             put_u16(f, table_offset(f, "hhea") + 6, 0);
         }},
        {"those 0 as well: OS/2's Windows ones",
         [](std::string& f) {
             for (const std::size_t at : {4, 6}) put_u16(f, table_offset(f, "hhea") + at, 0);
             for (const std::size_t at : {68, 70}) put_u16(f, table_offset(f, "OS/2") + at, 0);
         }},
        {"no OS/2 table", [](std::string& f) { f.replace(table_record(f, "OS/2"), 4, "OS/3"); }},
        {"OS/2 version 0", [](std::string& f) { put_u16(f, table_offset(f, "OS/2"), 0); }},
        {"no post table", [](std::string& f) { f.replace(table_record(f, "post"), 4, "posu"); }},
        {"no name table", [](std::string& f) { f.replace(table_record(f, "name"), 4, "namf"); }},
        {"no head table", [](std::string& f) { f.replace(table_record(f, "head"), 4, "heae"); }},
        {"no hhea table", [](std::string& f) { f.replace(table_record(f, "hhea"), 4, "hheb"); }},
        {"units per em 0", [](std::string& f) { put_u16(f, table_offset(f, "head") + 18, 0); }},
        {"an unknown version", [](std::string& f) { f.replace(0, 4, "abcd"); }},
        {"cut inside the table directory", [](std::string& f) { f.resize(40); }},
        {"cut before its last tables", [](std::string& f) { f.resize(f.size() / 2); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so changes do not add up; that is why the second
        // case clears the hhea fields again.
        std::string altered = original;
        c.alter(altered);
        // Whether the altered bytes are refused or read is not stated per case, only that both
        // readers agree.
        expect_same_reading(altered, c.what);
    }
}

}  // namespace
}  // namespace velkora::pdf
