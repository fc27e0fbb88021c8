// The font set: folders tried in order, the files taken, names, classes, the order of
// preference, picking by style and the substitute for a PDF font.

#include "velkora-pdf/font_set.hpp"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-pdf/font.hpp"
#include "velkora-pdf/font_program.hpp"

#include "test_support.hpp"

namespace velkora::pdf {
namespace {

namespace fs = std::filesystem;

// Checks which font files a folder scan accepts, how their faces are named, classed and ordered,
// and which face answers a style request or a PDF font. Most checks compare lists of face keys,
// because the order within a set is itself a result. The vendor tests share one set that is loaded
// on first use and handed out as const; the others scan small fixture folders or build sets by
// hand. The folder search also reads the process environment, so those checks set and clear
// VELKORA_FONTS_DIR themselves and need the run to provide VELKORA_BUILD_TREE.
fs::path font_fixture(std::string_view name) { return fs::path(VELKORA_PDF_FIXTURE_DIR) / "fonts" / name; }
const fs::path kVendorFonts = VELKORA_PDF_VENDOR_FONTS_DIR;

// The lambda runs once per process, at the first call, and every caller gets the same object. If
// that scan fails, the empty set stays for the rest of the process, so later vendor tests fail on
// their own checks instead of scanning again.
const FontSet& vendor_set() {
    static const FontSet set = [] {
        auto loaded = scan_font_dir(kVendorFonts);
        // A fatal assertion returns without a value and would not compile in this lambda, hence
        // the non-fatal one. The message operand is evaluated only on failure, so error() is never
        // asked of a successful result.
        EXPECT_TRUE(loaded.has_value()) << pdf_error_to_string(loaded.error());
        return loaded ? std::move(*loaded) : FontSet{};
    }();
    return set;
}

// Keeps the set's order, so comparing the result checks order as well as membership.
std::vector<std::string> keys_of(const FontSet& set) {
    std::vector<std::string> keys;
    for (const FontFace& face : set.faces) keys.push_back(face.key);
    return keys;
}

// The same for the pointers that picking returns; none of them may be null.
std::vector<std::string> keys_of(const std::vector<const FontFace*>& faces) {
    std::vector<std::string> keys;
    for (const FontFace* face : faces) keys.push_back(face->key);
    return keys;
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // The last argument makes setenv replace a value that is already there. Only the pointer to
    // the name is kept, so the name must outlive the object, as a string literal does.
    ScopedEnv(const char* name, const std::string& value) : name_(name) { ::setenv(name, value.c_str(), 1); }
    // Leaves the variable unset, whatever it held before the scope.
    ~ScopedEnv() { ::unsetenv(name_); }
    // A copy would unset the variable when it died, while the original scope was still relying on
    // it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
};

TEST(FontSet, VendorFacesComeInFamilyAndStyleOrder) {
    const FontSet& set = vendor_set();
    // Fatal, because the iterator arithmetic and back() below need a set with enough faces.
    ASSERT_EQ(set.faces.size(), 54u);
    const std::vector<std::string> keys = keys_of(set);
    // Four families of four styles each: the head of the order is spelled out, the rest is checked
    // pair by pair.
    const std::vector<std::string> first(keys.begin(), keys.begin() + 16);
    EXPECT_EQ(first,
              (std::vector<std::string>{"liberationmono", "liberationmono-italic", "liberationmono-bold",
                                        "liberationmono-bolditalic", "liberationsans", "liberationsans-italic",
                                        "liberationsans-bold", "liberationsans-bolditalic", "liberationserif",
                                        "liberationserif-italic", "liberationserif-bold", "liberationserif-bolditalic",
                                        "carlito", "carlito-italic", "carlito-bold", "carlito-bolditalic"}));
    // Families never go back to an earlier rank; within a family the styles ascend.
    for (std::size_t i = 1; i < set.faces.size(); ++i) {
        const FontFace& a = set.faces[i - 1];
        const FontFace& b = set.faces[i];
        // Equal ranks are allowed, since neighbours are often of the same family.
        ASSERT_LE(font_family_rank(a.family), font_family_rank(b.family)) << a.key << " " << b.key;
        // Styles start again at regular with each new family, so they compare only inside one.
        if (a.family != b.family) continue;
        // Bold weighs 2 and italic 1, which gives regular 0, italic 1, bold 2 and bold italic 3.
        // Equal values pass, so two faces of one family may share a style.
        EXPECT_LE(a.bold * 2 + a.italic, b.bold * 2 + b.italic) << a.key << " " << b.key;
    }
    EXPECT_EQ(set.faces.back().family.substr(0, 3), "PT ");
    const FontFace* sans = font_by_name(set, "ptsans-regular");
    ASSERT_NE(sans, nullptr);
    EXPECT_EQ(sans->label, "PT Sans");
    EXPECT_EQ(sans->postscript_name, "PTSans-Regular");
    EXPECT_EQ(font_by_name(set, "PTSans-Regular"), nullptr);  // keys are lower case
}

TEST(FontSet, ClassesAndMetricsOfVendorFaces) {
    struct Case {
        const char* key;
        FontClass font_class;
        bool bold, italic;
    };
    // The first key contains both "sans" and "mono" and must come out as Mono. Both "oblique" and
    // "italic" faces count as italic.
    const Case cases[] = {
        {"dejavusansmono", FontClass::Mono, false, false},
        {"liberationserif", FontClass::Serif, false, false},
        {"liberationmono-bolditalic", FontClass::Mono, true, true},
        {"dejavusans-oblique", FontClass::Sans, false, true},
        {"ptsans-bold", FontClass::Sans, true, false},
        {"ptserif-italic", FontClass::Serif, false, true},
    };
    for (const Case& c : cases) {
        const FontFace* face = font_by_name(vendor_set(), c.key);
        ASSERT_NE(face, nullptr) << c.key;
        EXPECT_EQ(face->font_class, c.font_class) << c.key;
        EXPECT_EQ(face->bold, c.bold) << c.key;
        EXPECT_EQ(face->italic, c.italic) << c.key;
    }
    // Dereferenced without a check because the loop above has already asserted that this key
    // exists.
    const FontFace& serif = *font_by_name(vendor_set(), "liberationserif");
    EXPECT_EQ(serif.metrics.units_per_em, 2048);
    EXPECT_EQ(serif.metrics.weight, 400);
    EXPECT_TRUE(serif.metrics.cap_height.has_value());
    EXPECT_TRUE(serif.metrics.x_height.has_value());
    // The face holds the whole file, not just the tables that were read for its metrics.
    EXPECT_EQ(serif.data->size(), fs::file_size(serif.path));
}

TEST(FontSet, FilesTakenFromAFolder) {
    auto listing = scan_font_dir(font_fixture("listing"));
    // Must come before the first dereference: it leaves the test when the scan gave an error.
    ASSERT_OK(listing);
    // b.TTF and a.ttf are taken with a.ttf first (same rank and style: file order stays);
    // c.otf, d.ttc and ".ttf" are not.
    EXPECT_EQ(keys_of(*listing), (std::vector<std::string>{"listinga-regular", "listingb-regular"}));

    auto astra = scan_font_dir(font_fixture("astra"));
    ASSERT_OK(astra);
    // PT Astra Serif stands before Liberation Sans here, although the other PT families end the
    // vendor order, so it has an earlier rank of its own.
    EXPECT_EQ(keys_of(*astra), (std::vector<std::string>{"ptastraserif-regular", "ptastraserif-italic",
                                                         "ptastraserif-bold", "liberationsans"}));
    EXPECT_EQ(astra->faces[0].label, "PT Astra Serif Regular");
}

TEST(FontSet, ClassesFromFamilyNamesAndFixedPitch) {
    auto set = scan_font_dir(font_fixture("classes"));
    ASSERT_OK(set);
    // The key must be in the set, as the pointer is used directly.
    const auto class_of = [&](std::string_view key) { return font_by_name(*set, key)->font_class; };
    // "mono" wins over "sans" when a name has both. The plain face has no class word and falls to
    // Sans, while the fixedface one has none either and becomes Mono through its fixed pitch.
    EXPECT_EQ(class_of("testsansmono-regular"), FontClass::Mono);
    EXPECT_EQ(class_of("testserif-regular"), FontClass::Serif);
    EXPECT_EQ(class_of("notosans-regular"), FontClass::Sans);
    EXPECT_EQ(class_of("plain-regular"), FontClass::Sans);
    EXPECT_EQ(class_of("fixedface-regular"), FontClass::Mono);
    // The Plain files are named in reverse style order; the set puts the styles in order.
    std::vector<std::string> plain;
    // The filter keeps the set's order, so what is left shows how the four styles were sorted.
    for (const std::string& key : keys_of(*set))
        if (key.starts_with("plain-")) plain.push_back(key);
    EXPECT_EQ(plain, (std::vector<std::string>{"plain-regular", "plain-italic", "plain-bold", "plain-bolditalic"}));
}

TEST(FontSet, FolderFailures) {
    struct Case {
        fs::path folder;
        std::string text;
    };
    // A folder of damaged files and an empty one give the same message; a missing folder gives
    // another. The last text stops after the colon because the system's own wording follows it.
    const Case cases[] = {
        {font_fixture("damaged"),
         "файл повреждён: в каталоге " + font_fixture("damaged").string() + " нет пригодных шрифтов"},
        {font_fixture("empty"),
         "файл повреждён: в каталоге " + font_fixture("empty").string() + " нет пригодных шрифтов"},
        {font_fixture("no-such-folder"),
         "файл повреждён: каталог шрифтов " + font_fixture("no-such-folder").string() + ": "},
    };
    for (const Case& c : cases) {
        auto set = scan_font_dir(c.folder);
        ASSERT_FALSE(set.has_value()) << c.folder;
        EXPECT_EQ(set.error().kind(), PdfErrorKind::Corrupt);
        // Only the beginning is compared, which leaves room for the system's message about the
        // missing folder.
        EXPECT_TRUE(pdf_error_to_string(set.error()).starts_with(c.text)) << pdf_error_to_string(set.error());
    }
}

TEST(FontSet, CandidateFoldersFallThroughToTheFirstUsableOne) {
    // The first folder has nothing usable and the second has two faces, so the third is not used.
    // Merging the folders would give six faces, not two.
    auto set = load_first_font_set({font_fixture("empty"), font_fixture("listing"), font_fixture("astra")});
    ASSERT_OK(set);
    EXPECT_EQ(set->faces.size(), 2u);
    // None usable: the error of the last folder.
    auto none = load_first_font_set({font_fixture("listing-missing"), font_fixture("damaged")});
    ASSERT_FALSE(none.has_value());
    // This wording belongs to the damaged folder. The missing one, tried first, reports
    // differently, so finding it here shows which error was kept.
    EXPECT_NE(none.error().text().find("нет пригодных шрифтов"), std::string::npos);
}

// The load tells once, at its first usable face, that it will answer a set; a load that finds
// none never tells.
TEST(FontSet, UsableIsToldAtTheFirstUsableFace) {
    int told = 0;
    const fs::path folders[] = {font_fixture("empty"), font_fixture("listing"), font_fixture("astra")};
    // The empty folder must not trigger the callback, and the second face of the listing folder
    // must not trigger it again.
    auto set = load_first_font_set({std::begin(folders), std::end(folders)}, [&] { ++told; });
    ASSERT_OK(set);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(set->faces.size(), 2u);

    // Both callbacks count in the same variable, so it starts again from zero.
    told = 0;
    auto none = load_first_font_set({font_fixture("listing-missing"), font_fixture("damaged"), font_fixture("empty")},
                                    [&] { ++told; });
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(told, 0);
}

// VELKORA_BUILD_TREE must be set for this test, because a path cannot be built from the null
// pointer that getenv gives for a missing variable.
TEST(FontSet, CandidateFoldersStartWithTheEnvironment) {
    {
        ScopedEnv env("VELKORA_FONTS_DIR", font_fixture("listing").string());
        const auto folders = font_folder_candidates(fs::path("/opt/res"));
        // The environment's folder, the resource folder passed in, one more folder named "fonts",
        // and the build tree's. The size is asserted first because the lines below index up to 3.
        ASSERT_EQ(folders.size(), 4u);
        EXPECT_EQ(folders[0], font_fixture("listing"));
        EXPECT_EQ(folders[1], fs::path("/opt/res/fonts"));
        EXPECT_EQ(folders[2].filename(), "fonts");
        // The build's own runs name its tree, laid out as the installed program's folder.
        EXPECT_EQ(folders[3], fs::path(std::getenv("VELKORA_BUILD_TREE")) / "fonts");
        // The environment's folder wins over the build tree's, which also has fonts.
        auto set = load_font_set(std::nullopt);
        ASSERT_OK(set);
        // Two faces are the listing fixture's; the full vendor set would give 54.
        EXPECT_EQ(set->faces.size(), 2u);
    }
    {
        ScopedEnv env("VELKORA_FONTS_DIR", "/tmp/\xFF\xFE");  // not UTF-8: left out
        const auto folders = font_folder_candidates(std::nullopt);
        // The unreadable variable and the absent resource folder each take one entry away from the
        // four above.
        ASSERT_EQ(folders.size(), 2u);
        EXPECT_EQ(folders[1], fs::path(std::getenv("VELKORA_BUILD_TREE")) / "fonts");
    }
    ::unsetenv("VELKORA_FONTS_DIR");
    // The resource folder given here yields no fonts, so the load must go on to a later candidate
    // and find the full set.
    auto set = load_font_set(font_fixture("no-resources"));
    ASSERT_OK(set);
    EXPECT_EQ(set->faces.size(), 54u);
}

// A raw name table: records (platform, encoding, name id, offset, length) over `storage`.
std::string name_table(const std::vector<std::array<std::uint16_t, 5>>& records, std::string_view storage,
                       std::uint16_t count_override = 0) {
    std::string out;
    // Numbers in a font file are big-endian, high byte first.
    const auto u16 = [&](std::uint16_t v) {
        out += static_cast<char>(v >> 8);
        out += static_cast<char>(v & 0xFF);
    };
    // A nonzero override makes the header claim more records than follow; 0 means the true count.
    const std::uint16_t count = count_override ? count_override : static_cast<std::uint16_t>(records.size());
    u16(0);
    u16(count);
    // Where the strings start: a 6-byte header and 12 bytes per record really written, so 30 for
    // two records. The claimed count plays no part.
    u16(static_cast<std::uint16_t>(6 + 12 * records.size()));
    for (const auto& r : records) {
        // The file's order is platform, encoding, language, name id, length, offset. Language is
        // written as 0, and length and offset trade places against the order of the input array.
        u16(r[0]), u16(r[1]), u16(0), u16(r[2]), u16(r[4]), u16(r[3]);
    }
    out += storage;
    return out;
}

TEST(FontSet, NameRecordsEndAtTheFirstBadRecord) {
    // The explicit length is needed because the text begins with a zero byte. It holds "A" and "B"
    // in big-endian UTF-16, two bytes each.
    const std::string storage("\0A\0B", 4);
    struct Case {
        const char* what;
        std::string table;
        std::size_t records;
    };
    // In the second case bytes 2 to 5 are asked of a 4-byte storage. The valid third record must
    // not appear either: reading stops at a bad record and does not skip it. With a claimed count
    // of 3 the table has 6 + 12 + 4 = 22 bytes, and a second record would need bytes 18 to 29.
    const Case cases[] = {
        {"all fit", name_table({{3, 1, 6, 0, 2}, {3, 1, 4, 2, 2}}, storage), 2},
        {"second string outside storage", name_table({{3, 1, 6, 0, 2}, {3, 1, 4, 2, 4}, {3, 1, 1, 0, 2}}, storage), 1},
        {"platform 5", name_table({{3, 1, 6, 0, 2}, {5, 0, 4, 2, 2}, {3, 1, 1, 0, 2}}, storage), 1},
        {"count beyond the table", name_table({{3, 1, 6, 0, 2}}, storage, 3), 1},
        {"too short", std::string("\0\0", 2), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(read_name_records(c.table).size(), c.records) << c.what;
    const auto records = read_name_records(cases[0].table);
    // The string stays as raw bytes, not decoded to "B".
    EXPECT_EQ(records[1], (NameRecord{3, 1, 4, std::string("\0B", 2)}));
}

TEST(FontSet, FaceNamesOfFiles) {
    const auto info = [](const fs::path& path) {
        return truetype_face_info(FontBytes::hold(testing::read_file(path.string())));
    };
    // The PostScript name of this regular face has no style suffix, which matches its bare key
    // "liberationserif" beside "ptsans-regular".
    const auto liberation = info(kVendorFonts / "LiberationSerif-Regular.ttf");
    ASSERT_TRUE(liberation);
    EXPECT_EQ(liberation->family, "Liberation Serif");
    EXPECT_EQ(liberation->full_name, "Liberation Serif");
    EXPECT_EQ(liberation->postscript_name, "LiberationSerif");
    EXPECT_FALSE(info(font_fixture("damaged/broken.ttf")));
}

TEST(FontSet, WeightWithoutOs2) {
    const auto data = FontBytes::hold(testing::read_file(font_fixture("no-os2.ttf").string()));
    const auto view = FontProgramView::open_sfnt(data);
    ASSERT_TRUE(view);
    // Confirms that the fixture really lacks the table; otherwise the weight below would prove
    // nothing.
    EXPECT_FALSE(view->sfnt_values().has_os2);
    auto set = load_first_font_set({font_fixture("")});  // the fixture folder's own ttf files
    ASSERT_OK(set);
    const FontFace* face = font_by_name(*set, "noos2-regular");
    ASSERT_NE(face, nullptr);
    // Without an OS/2 table the weight falls back to 400, and the face does not count as bold.
    EXPECT_EQ(face->metrics.weight, 400);
    EXPECT_FALSE(face->bold);
}

TEST(FontSet, PickingByStyleFallsBackToRegularFaces) {
    FontSet set;
    // Sets only the key, class and style; these faces have no font data, so picking must not need
    // any.
    const auto face = [](std::string key, FontClass font_class, bool bold, bool italic) {
        FontFace f;
        f.key = std::move(key);
        f.font_class = font_class;
        f.bold = bold;
        f.italic = italic;
        return f;
    };
    set.faces = {face("serif", FontClass::Serif, false, false), face("serif-bold", FontClass::Serif, true, false),
                 face("sans-bi", FontClass::Sans, true, true), face("serif2", FontClass::Serif, false, false)};
    EXPECT_EQ(keys_of(pick_font_face(set, FontClass::Serif, true, false)), (std::vector<std::string>{"serif-bold"}));
    // No serif is bold italic, so the regular serifs are offered, all of them and in set order.
    // The bold one is not, although it matches half of the request.
    EXPECT_EQ(keys_of(pick_font_face(set, FontClass::Serif, true, true)),
              (std::vector<std::string>{"serif", "serif2"}));
    EXPECT_TRUE(pick_font_face(set, FontClass::Mono, false, false).empty());
    EXPECT_TRUE(pick_font_face(set, FontClass::Sans, false, false).empty());  // no regular sans
}

// A PDF font with the given name and flags whose characters have the widths of `face`.
PdfFont font_like(std::string name, std::int64_t flags, const FontFace* widths_of, std::string_view letters) {
    PdfFont font = new_pdf_font(std::move(name), FontKind::TrueType);
    font.flags = flags;
    font.has_widths = true;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const char32_t c = static_cast<unsigned char>(letters[i]);
        // The code is the letter's index, and one width is pushed per letter, so widths[i] belongs
        // to code i.
        font.char_to_code[c] = static_cast<std::uint32_t>(i);
        double width = 500;
        if (widths_of != nullptr) {
            const auto glyph = face_glyph(*widths_of, c);
            // PDF widths are in thousandths of an em: an advance of 1024 in a face of 2048 units
            // gives 500. Each letter must have a glyph in the face, as both results are
            // dereferenced.
            width = static_cast<double>(*face_advance(*widths_of, *glyph)) * 1000.0 / widths_of->metrics.units_per_em;
        }
        font.widths.push_back(width);
    }
    return font;
}

TEST(FontSet, SubstituteForAPdfFont) {
    const FontSet& set = vendor_set();
    const FontFace* liberation_serif = font_by_name(set, "liberationserif");
    const FontFace* dejavu_serif = font_by_name(set, "dejavuserif");
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    struct Case {
        PdfFont font;
        const char* key;
    };
    // Flag 1 is fixed pitch, 2 serif and 64 italic. Flags 3 therefore set fixed pitch and serif
    // together, and fixed pitch wins. "MONOAB+Face" loses its tag and is judged by the serif flag,
    // while "MONOA+Face" keeps its whole name, where "mono" outweighs that flag.
    const Case cases[] = {
        // A Calibri subset gets a bold Carlito without width comparison.
        {font_like("ABCDEF+Calibri-Bold", 0, dejavu_serif, letters), "carlito-bold"},
        // The tag is dropped only when "+" is the seventh character.
        {font_like("MONOAB+Face", 2, nullptr, ""), "liberationserif"},
        {font_like("MONOA+Face", 2, nullptr, ""), "liberationmono"},
        {font_like("Courier", 0, nullptr, ""), "liberationmono"},
        {font_like("F1", 2, nullptr, ""), "liberationserif"},
        {font_like("F1", 3, nullptr, ""), "liberationmono"},
        {font_like("F1", 64, nullptr, ""), "liberationsans-italic"},
        // Serif candidates scored by widths.
        {font_like("XYZABC+Times-Roman", 0, dejavu_serif, letters), "dejavuserif"},
        {font_like("Georgia", 0, liberation_serif, letters), "liberationserif"},
        // Fewer than 10 shared characters: no candidate is scored, the first one wins.
        {font_like("Georgia", 0, dejavu_serif, "abcdefghi"), "liberationserif"},
    };
    for (const Case& c : cases) {
        const FontFace* face = resolve_font_family(c.font, set);
        ASSERT_NE(face, nullptr) << c.font.name;
        EXPECT_EQ(face->key, c.key) << c.font.name;
    }
    FontSet sans_only;
    sans_only.faces.push_back(*font_by_name(set, "liberationsans"));
    // Courier needs a Mono face, and a set without one gives null instead of a face of another
    // class.
    EXPECT_EQ(resolve_font_family(font_like("Courier", 0, nullptr, ""), sans_only), nullptr);
}

}  // namespace
}  // namespace velkora::pdf
