/*
 * Opens real font files through FontProgramView, as sfnt files or as bare CFF data, and compares
 * glyph ids, advances and face values with known numbers. sfnt_table cuts the CFF table out of an
 * OpenType file to get a bare program. The last test covers the face cache that sits behind the
 * views, first by counting its entries and then by opening one buffer from several threads. The
 * fonts are read from fixed system paths, so they must be installed.
 */
#include "velkora-pdf/font_program.hpp"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace velkora::pdf {
namespace {

// Expected values were read with fontTools from the same Debian font files.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Glyph ids and counts below belong to the installed font files; another release of a font may
// change them.
constexpr const char* kNimbusSansOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

SharedFontBytes file_bytes(const char* path) { return FontBytes::hold(testing::read_file(path)); }

// Reads up to four bytes, highest first: 01 90 gives 0x190 = 400. The cast to unsigned char
// matters, since a byte from 0x80 up could otherwise become negative and set all the higher bits.
// The caller must keep at + size within bytes.
std::uint32_t big_endian(std::string_view bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// One table of an sfnt file, as a bare font program.
SharedFontBytes sfnt_table(std::string_view font, std::string_view tag) {
    const std::uint32_t count = big_endian(font, 4, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        // An sfnt header is 12 bytes, followed by records of 16: the tag, a checksum, the table's
        // offset at +8 and its length at +12. Offsets count from the start of the file.
        const std::size_t record = 12 + 16 * std::size_t{i};
        if (font.substr(record, 4) != tag) continue;
        return FontBytes::hold(
            std::string(font.substr(big_endian(font, record + 8, 4), big_endian(font, record + 12, 4))));
    }
    // Reached when no record has the tag. Tags are four characters, so the space in "CFF " is part
    // of the name.
    return nullptr;
}

TEST(FontProgramView, ReadsATrueTypeFace) {
    const auto bytes = file_bytes(kDejaVuSans);
    auto view = FontProgramView::open_sfnt(bytes);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->units_per_em(), 2048);
    EXPECT_EQ(view->glyph_count(), 6253u);
    const std::vector<std::pair<int, int>> expected = {{0, 3}, {0, 4}, {1, 0}, {3, 1}, {3, 10}};
    std::vector<std::pair<int, int>> subtables;
    // The order counts, because cmap_lookup takes an index into this list: below, 3 means the (3,
    // 1) subtable and 2 the (1, 0) one.
    for (const auto& s : view->cmap_subtables()) subtables.emplace_back(s.platform_id, s.encoding_id);
    EXPECT_EQ(subtables, expected);
    EXPECT_EQ(view->cmap_subtables()[4].format, 12);
    EXPECT_EQ(view->cmap_lookup(3, U'A'), 36u);
    EXPECT_EQ(view->cmap_lookup(3, 0x416), 939u);
    EXPECT_EQ(view->cmap_lookup(2, 0x416), 0u);  // not in the Macintosh subtable
    // An index past the list gives glyph 0, the same answer as for a character that is not mapped.
    EXPECT_EQ(view->cmap_lookup(99, U'A'), 0u);
    EXPECT_EQ(view->horizontal_advance(36), 1401);
    EXPECT_EQ(view->horizontal_advance(939), 2206);
    // Ids start at 0, so the glyph count itself is the first invalid id.
    EXPECT_FALSE(view->horizontal_advance(6253));
    EXPECT_TRUE(view->glyph_has_outline(36));
    // No outline does not mean no glyph: the space still has the advance of 651 checked next.
    EXPECT_FALSE(view->glyph_has_outline(3));  // the space
    EXPECT_EQ(view->horizontal_advance(3), 651);

    const SfntFaceValues values = view->sfnt_values();
    EXPECT_TRUE(values.has_os2);
    EXPECT_EQ(values.weight_class, 400);
    EXPECT_EQ(values.fs_selection, 64);
    EXPECT_EQ(values.ascender, 1901);
    EXPECT_EQ(values.descender, -483);
    EXPECT_FALSE(values.fixed_pitch);
    EXPECT_GE(values.os2_length, 86u);
}

TEST(FontProgramView, ReadsBareCompactFontData) {
    const auto otf = testing::read_file(kNimbusSansOtf);
    const auto cff = sfnt_table(otf, "CFF ");
    // sfnt_table returns null when the table is absent; stop here if so.
    ASSERT_TRUE(cff);
    auto view = FontProgramView::open_cff(cff);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->glyph_count(), 855u);
    EXPECT_EQ(view->glyph_for_name("A"), 34u);
    EXPECT_FALSE(view->glyph_for_name("nosuchglyph"));
    EXPECT_EQ(view->glyph_for_code_in_own_encoding('A'), 34u);  // StandardEncoding
    EXPECT_FALSE(view->glyph_for_code_in_own_encoding(0x80));
    EXPECT_EQ(view->horizontal_advance(34), 667);

    // Bare CFF is not sfnt data, and sfnt data is not bare CFF.
    EXPECT_FALSE(FontProgramView::open_sfnt(cff));
    EXPECT_FALSE(FontProgramView::open_cff(file_bytes(kDejaVuSans)));
    // The complete OpenType file opens as sfnt even though its outlines are CFF.
    EXPECT_TRUE(FontProgramView::open_sfnt(FontBytes::hold(otf)));
}

TEST(FontProgramView, RefusesDataThatIsNoFont) {
    // Nothing at all, a valid OpenType signature with nothing after it, and a longer run of
    // meaningless bytes.
    for (const std::string& data : {std::string(), std::string("OTTO"), std::string(1000, '\x01')}) {
        const auto bytes = FontBytes::hold(data);
        EXPECT_FALSE(FontProgramView::open_sfnt(bytes));
        EXPECT_FALSE(FontProgramView::open_cff(bytes));
    }
    EXPECT_FALSE(FontProgramView::open_sfnt(nullptr));
}

TEST(FontProgramView, CacheReusesFacesAndServesThreads) {
    clear_font_face_cache();
    const auto bytes = file_bytes(kDejaVuSans);
    // Later sizes are compared with this one, after the cache has been cleared, so faces opened by
    // other tests do not count.
    const std::size_t before = font_face_cache_size();
    {
        auto first = FontProgramView::open_sfnt(bytes);
        auto second = FontProgramView::open_sfnt(bytes);
        EXPECT_EQ(font_face_cache_size(), before + 1);
        // Equal contents in another buffer are another face.
        auto copy = FontProgramView::open_sfnt(FontBytes::hold(std::string(bytes->view())));
        EXPECT_EQ(font_face_cache_size(), before + 2);
    }
    std::vector<std::thread> threads;
    // Each thread writes its own element and the elements are read after join, so no lock is
    // needed. This would not hold for std::vector<bool>, which packs its elements together.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                auto view = FontProgramView::open_sfnt(bytes);
                // The capitals have consecutive glyph ids in this font: i = 27 looks up B and
                // expects 36 + 1 = 37.
                if (!view || view->cmap_lookup(3, U'A' + (i % 26)) != 36u + (i % 26) ||
                    view->horizontal_advance(36) != 1401)
                    ++wrong[t];
            }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << t;
    clear_font_face_cache();
    EXPECT_EQ(font_face_cache_size(), 0u);
}

}  // namespace
}  // namespace velkora::pdf
