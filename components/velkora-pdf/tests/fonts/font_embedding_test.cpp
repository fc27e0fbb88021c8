// Embedding faces of the set: the width array, the ToUnicode CMap, the objects made once per
// document, and every vendor face embedded and read back by pdffonts and pdftotext.

#include "velkora-pdf/font_embedding.hpp"

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "velkora-pdf/cmap.hpp"
#include "velkora-pdf/document_writer.hpp"
#include "velkora-pdf/font_set.hpp"
#include "velkora-pdf/page_resources.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/writer.hpp"
#include "velkora-test-support/temp_folder.hpp"

#include "external_tool.hpp"
#include "test_support.hpp"
#include "text/pdf_builder.hpp"
#include "text/unicode.hpp"

namespace velkora::pdf {
namespace {

namespace fs = std::filesystem;
using testing::one_page;

fs::path font_fixture(std::string_view name) { return fs::path(VELKORA_PDF_FIXTURE_DIR) / "fonts" / name; }

// Builds a face by hand, without scan_font_dir: the bytes are held in memory, so there is no
// mapped file behind them. units_per_em is set to 1000 whatever the file says, and metrics not set
// here keep their defaults until a test fills them in.
FontFace face_of_file(const fs::path& path, std::string key = "test-face") {
    FontFace face;
    face.key = std::move(key);
    face.postscript_name = "TestFace";
    face.data = FontBytes::hold(testing::read_file(path.string()));
    face.metrics.units_per_em = 1000;
    return face;
}

// Serializes the array, so that expectations can be compared as PDF text such as "[0 [600 500]]".
std::string written(const PdfArray& array) {
    std::string out;
    write_object(PdfObject::make_array(array), out);
    return out;
}

TEST(FontEmbedding, WidthsScaleAndRunUpTo200) {
    // Wraps plain numbers as optionals. A case with a glyph that has no advance has to spell out
    // its list with std::nullopt instead.
    const auto advances = [](std::vector<std::int32_t> values) {
        return std::vector<std::optional<std::int32_t>>(values.begin(), values.end());
    };
    struct Case {
        const char* what;
        std::vector<std::optional<std::int32_t>> advances;
        std::uint16_t units_per_em;
        std::string expected;
    };
    // 450 equal widths other than 1000 would form a single run, so any break in the output comes
    // from the limit of 200 per run. The loop builds "[0 [", 200 widths, "] 200 [", 200 widths, "]
    // 400 [", 50 widths and "]]".
    std::vector<std::optional<std::int32_t>> many(450, 500);
    std::string many_expected = "[0 [";
    for (int run = 0; run < 3; ++run) {
        const int count = run < 2 ? 200 : 50;
        if (run > 0) many_expected += fmt::format("] {} [", run * 200);
        for (int i = 0; i < count; ++i) many_expected += i == 0 ? "500" : " 500";
    }
    many_expected += "]]";
    // Each run is written as its first glyph id followed by its widths in thousandths of an em:
    // 1229 * 1000 / 2048 is about 600.1, written as 600. In the split case glyph 1 has the default
    // width and is left out, so the second run has to state that it starts at glyph 2. With 0
    // units taken as 1, an advance of 2 becomes 2000.
    const Case cases[] = {
        {"2048 units: 1229 is 600, 1024 is 500", advances({1229, 1024}), 2048, "[0 [600 500]]"},
        {"halves away from zero", advances({1, 3, -1}), 2, "[0 [500 1500 -500]]"},
        {"all 1000 are left to /DW", advances({1000, 1000, 1000}), 1000, "[]"},
        {"a 1000 splits a run", advances({500, 1000, 600, 700}), 1000, "[0 [500] 2 [600 700]]"},
        {"no advance is 0, 0 units count as 1", {std::nullopt, 2}, 0, "[0 [0 2000]]"},
        {"450 glyphs: runs of 200, 200 and 50", many, 1000, many_expected},
    };
    for (const Case& c : cases) EXPECT_EQ(written(cid_width_array(c.advances, c.units_per_em)), c.expected) << c.what;
}

// The exact text before the first bfchar block. Its codespace range contains <0000>, so a search
// for glyph 0 among the mappings has to start after this header.
constexpr std::string_view kHeader =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
constexpr std::string_view kTail = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

TEST(FontEmbedding, ToUnicodeOfAFaceWithSharedAndAstralGlyphs) {
    const auto data = FontBytes::hold(testing::read_file(font_fixture("pairs.ttf").string()));
    const auto pairs = unicode_glyph_pairs(data);
    // The pairs come in code point order and may repeat a glyph: U+0020 and U+00A0 both use glyph
    // 6.
    EXPECT_EQ(pairs, (std::vector<std::pair<char32_t, std::uint32_t>>{{0x20, 6}, {0x41, 5}, {0xA0, 6}, {0x1F600, 7}}));
    // The CMap goes the other way, from glyph to text, with one entry per glyph in glyph order.
    // Glyph 6 therefore keeps U+0020, the first of its two pairs, and four pairs give three
    // entries. U+1F600 is written in UTF-16 as a surrogate pair: 0x1F600 - 0x10000 is 0xF600,
    // whose upper ten bits give D83D and lower ten bits DE00.
    const std::string cmap = to_unicode_cmap(pairs);
    EXPECT_EQ(cmap, std::string(kHeader) +
                        "3 beginbfchar\n<0005> <0041>\n<0006> <0020>\n<0007> <D83DDE00>\nendbfchar\n" +
                        std::string(kTail));
    // Our CMap reader takes it back.
    const ParsedCMap parsed = parse_cmap(cmap);
    ASSERT_EQ(parsed.size(), 3u);
    // The four UTF-8 bytes of U+1F600: the reader has joined the two surrogates back into one
    // character.
    EXPECT_EQ(parsed.text_for(7), "\xF0\x9F\x98\x80");
    EXPECT_EQ(parsed.text_for(6), " ");
}

TEST(FontEmbedding, ToUnicodeBlocksAndEmptyMaps) {
    std::vector<std::pair<char32_t, std::uint32_t>> pairs;
    // Glyphs 1 to 250 map to U+0401 to U+04FA. A block holds at most 100 entries, so the second
    // starts at glyph 101 (0x65, U+0465) and the third at glyph 201 (0xC9, U+04C9) with the 50
    // that remain.
    for (std::uint32_t glyph = 1; glyph <= 250; ++glyph) pairs.emplace_back(0x400 + glyph, glyph);
    pairs.emplace_back(0x2000, 0);  // glyph 0 never appears
    const std::string cmap = to_unicode_cmap(pairs);
    EXPECT_NE(cmap.find("\n100 beginbfchar\n<0001> <0401>\n"), std::string::npos);
    EXPECT_NE(cmap.find("\n100 beginbfchar\n<0065> <0465>\n"), std::string::npos);
    EXPECT_NE(cmap.find("\n50 beginbfchar\n<00C9> <04C9>\n"), std::string::npos);
    EXPECT_EQ(cmap.find("<0000>", kHeader.size()), std::string::npos);
    EXPECT_EQ(parse_cmap(cmap).size(), 250u);

    // This face yields no Unicode pairs. The CMap is then still complete, header and tail, but
    // without a bfchar block, not even one with a count of 0.
    const auto mac = FontBytes::hold(testing::read_file(font_fixture("mac-cmap.ttf").string()));
    EXPECT_TRUE(unicode_glyph_pairs(mac).empty());
    EXPECT_EQ(to_unicode_cmap(unicode_glyph_pairs(mac)), std::string(kHeader) + std::string(kTail));
}

TEST(FontEmbedding, ResourceNames) {
    // Just the key is filled in, so the expected names depend on nothing else in the face.
    const auto name = [](std::string key) {
        FontFace face;
        face.key = std::move(key);
        return font_resource_name(face);
    };
    EXPECT_EQ(name("ptastrasans-regular"), "VelkoraF-ptastrasans-regular");
    EXPECT_EQ(name("my face"), "VelkoraF-my-face");
    // Replacement goes by character, not by byte: the five Cyrillic letters take ten bytes in
    // UTF-8 but give five hyphens, after the one that follows the prefix.
    EXPECT_EQ(name("шрифт1"), "VelkoraF------1");
    EXPECT_EQ(name("a/b#c"), "VelkoraF-a-b-c");
}

TEST(FontEmbedding, TheObjectsOfOneFaceAreMadeOncePerDocument) {
    auto doc = one_page("", "<<>>").load();
    ASSERT_NE(doc, nullptr);
    FontFace face = face_of_file(font_fixture("pairs.ttf"), "pairs-regular");
    face.postscript_name = "Pairs-Regular";
    // Just the first corner value is set; the other three stay 0, which is why the descriptor
    // below expects [-100 0 0 0].
    face.metrics.bbox[0] = -100;
    face.metrics.italic_angle = -12.0F;
    face.metrics.ascender = 800;
    face.metrics.descender = -200;
    face.metrics.italic = true;
    face.font_class = FontClass::Serif;

    auto first = embed_font(*doc, face);
    ASSERT_OK(first);
    EXPECT_EQ(first->resource_name, "VelkoraF-pairs-regular");
    const std::size_t objects = modified_objects(*doc).size();
    EXPECT_EQ(objects, 5u);
    // The second call has to find the face already embedded: it returns an equal result, and the
    // count of modified objects stays at five.
    auto second = embed_font(*doc, face);
    ASSERT_OK(second);
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(modified_objects(*doc).size(), objects);

    // Numbers ascend: program, descriptor, descendant, ToUnicode, Type0.
    const std::uint32_t type0 = first->font.number;
    // Writes an object of the document as text. Dictionary keys come out in alphabetical order,
    // which the whole-object comparisons below depend on.
    const auto text = [&](std::uint32_t number) {
        std::string out;
        write_object(*load_object(*doc, number, 0), out);
        return out;
    };
    // Type0 is made last, so the others are counted back from it: ToUnicode is one below, the
    // descendant two, the descriptor three and the program four. If Type0 were object 9, the
    // program would be object 5. Changing the order of creation in embed_font breaks these
    // offsets.
    EXPECT_EQ(text(type0), fmt::format("<</BaseFont /Pairs-Regular/DescendantFonts [{} 0 R]/Encoding /Identity-H"
                                       "/Subtype /Type0/ToUnicode {} 0 R/Type /Font>>",
                                       type0 - 2, type0 - 1));
    // Flags 98 is 64 for italic, 32 for nonsymbolic and 2 for serif. No cap height is set on the
    // face, and CapHeight comes out equal to the ascender, 800.
    EXPECT_EQ(text(type0 - 3), fmt::format("<</Ascent 800/CapHeight 800/Descent -200/Flags 98/FontBBox [-100 0 0 0]"
                                           "/FontFile2 {} 0 R/FontName /Pairs-Regular/ItalicAngle -12/StemV 80"
                                           "/Type /FontDescriptor>>",
                                           type0 - 4));
    const std::string descendant = text(type0 - 2);
    EXPECT_NE(descendant.find("/CIDToGIDMap /Identity"), std::string::npos) << descendant;
    EXPECT_NE(descendant.find("/DW 1000"), std::string::npos);
    // Widths of glyphs 0 to 6, with the letter A at glyph 5 (600) and the space at glyph 6 (250).
    // Glyph 7, which the face maps from U+1F600, is not listed and so takes the /DW of 1000.
    EXPECT_NE(descendant.find("/W [0 [500 500 500 500 500 600 250]]"), std::string::npos) << descendant;
    const PdfObject program = *load_object(*doc, type0 - 4, 0);
    // Length1 is the size of the font program before compression, so it has to match the file and
    // not the stored stream.
    EXPECT_EQ(*program.stream()->dict.find("Length1"),
              PdfObject::make_integer(static_cast<std::int64_t>(face.data->size())));
}

TEST(FontEmbedding, AFileThatDoesNotParseStillEmbeds) {
    auto doc = one_page("", "<<>>").load();
    ASSERT_NE(doc, nullptr);
    const FontFace face = face_of_file(font_fixture("damaged/broken.ttf"));
    // Failing to parse is not an error here: the program is embedded with an empty width array, so
    // a viewer gives its glyphs the default width. A mapped file that was cut short is treated
    // differently and refused, as the last test shows.
    auto embedded = embed_font(*doc, face);
    ASSERT_OK(embedded);
    std::string descendant;
    write_object(*load_object(*doc, embedded->font.number - 2, 0), descendant);
    EXPECT_NE(descendant.find("/W []"), std::string::npos) << descendant;
}

// The sample text of a face: the Cyrillic and Latin letters and digits it has, and U+1F600 in
// DejaVu Sans, as words.
std::u32string sample_of(const FontFace& face) {
    std::vector<std::u32string> words = {U"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", U"абвгдеёжзийклмнопрстуфхцчшщъыьэюя",
                                         U"ABCDEFGHIJKLMNOPQRSTUVWXYZ", U"abcdefghijklmnopqrstuvwxyz", U"0123456789"};
    if (face.key == "dejavusans") words.push_back(U"\U0001F600");
    std::u32string sample;
    // Characters the face lacks are dropped, and a word left empty is skipped along with its
    // separator. The sample thus has no leading, trailing or doubled spaces, which text extraction
    // would not be sure to give back.
    for (const std::u32string& word : words) {
        std::u32string kept;
        for (const char32_t c : word)
            if (face_glyph(face, c)) kept += c;
        if (kept.empty()) continue;
        if (!sample.empty()) sample += U' ';
        sample += kept;
    }
    return sample;
}

std::string utf8(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) detail::append_utf8(out, c);
    return out;
}

// Writes the text as a hex string with four digits per glyph: Identity-H reads two-byte codes as
// CIDs, and the identity CIDToGIDMap takes those as glyph ids. Each character needs a glyph in the
// face, including the spaces that sample_of puts between words, because the lookup is dereferenced
// directly.
std::string glyph_hex(const FontFace& face, const std::u32string& text) {
    std::string out = "<";
    for (const char32_t c : text) out += fmt::format("{:04X}", *face_glyph(face, c));
    return out + ">";
}

// The pages are built before any font is embedded. Their content can already name the fonts
// because font_resource_name works from the face alone; embedding then adds the objects, and
// add_page_resource ties each name to its font. Page i belongs to face i throughout, which the
// later loops depend on.
TEST(FontEmbedding, EveryVendorFaceEmbedsWholeAndReadsBack) {
    auto set = scan_font_dir(VELKORA_PDF_VENDOR_FONTS_DIR);
    ASSERT_OK(set);
    const std::size_t count = set->faces.size();
    // One page per face, its sample drawn as glyph ids.
    testing::PdfBuilder builder;
    std::string kids;
    std::vector<std::string> samples;
    for (std::size_t i = 0; i < count; ++i) {
        const FontFace& face = set->faces[i];
        const std::u32string sample = sample_of(face);
        samples.push_back(utf8(sample));
        // Objects 1 and 2 are the catalog and the page tree. Each face takes two numbers from 10
        // on, the page and then its content: face 3 gets 16 and 17.
        const auto page = static_cast<std::uint32_t>(10 + 2 * i);
        kids += fmt::format("{} 0 R ", page);
        // The page is 2000 points wide so that the sample stays on one line: the full one is 134
        // characters, about 1340 points at size 10 even if each were an em wide.
        builder.object(
            page,
            fmt::format("<</Type/Page/Parent 2 0 R/MediaBox[0 0 2000 200]/Contents {} 0 R/Resources<<>>>>", page + 1));
        builder.stream(
            page + 1, "",
            fmt::format("BT /{} 10 Tf 20 100 Td {} Tj ET", font_resource_name(face), glyph_hex(face, sample)));
    }
    builder.object(1, "<</Type/Catalog/Pages 2 0 R>>");
    builder.object(2, fmt::format("<</Type/Pages/Kids[{}]/Count {}>>", kids, count));
    auto doc = builder.load();
    ASSERT_NE(doc, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        auto embedded = embed_font(*doc, set->faces[i]);
        ASSERT_OK(embedded);
        ASSERT_OK(
            add_page_resource(*doc, i, "Font", embedded->resource_name, PdfObject::make_reference(embedded->font)));
    }
    auto bytes = write_full_document(*doc);
    ASSERT_OK(bytes);
    testing::TempFolder folder;
    const std::string path = (folder.path() / "faces.pdf").string();
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the tools open it.
    std::ofstream(path, std::ios::binary) << *bytes;

    EXPECT_TRUE(testing::qpdf_check_is_clean(testing::qpdf_check(path)));
    // pdffonts: every face a CID TrueType font, Identity-H, embedded whole, with ToUnicode.
    std::istringstream fonts(testing::run_tool({"pdffonts", path}).output);
    std::string line;
    // The first two lines of pdffonts are the column titles and the dashes under them.
    std::getline(fonts, line);
    std::getline(fonts, line);
    std::size_t listed = 0;
    while (std::getline(fonts, line)) {
        std::istringstream words(line);
        // Splitting on spaces gives nine columns: the name, two for "CID TrueType", the encoding,
        // the embedded, subset and Unicode flags, and two for the object id. A font name
        // containing a space would shift them and fail the count.
        std::vector<std::string> columns{std::istream_iterator<std::string>(words), {}};
        ASSERT_EQ(columns.size(), 9u) << line;
        EXPECT_EQ(std::vector<std::string>(columns.begin() + 1, columns.begin() + 7),
                  (std::vector<std::string>{"CID", "TrueType", "Identity-H", "yes", "no", "yes"}))
            << line;
        ++listed;
    }
    EXPECT_EQ(listed, count);
    // pdftotext: each page's sample exactly.
    const std::string text = testing::run_tool({"pdftotext", "-q", path, "-"}).output;
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // pdftotext ends each page with a form feed, so the n-th piece of its output belongs to
        // the n-th face.
        const std::size_t end = text.find('\f', start);
        ASSERT_NE(end, std::string::npos);
        std::string page = text.substr(start, end - start);
        while (!page.empty() && page.back() == '\n') page.pop_back();
        EXPECT_EQ(page, samples[i]) << set->faces[i].key;
        start = end + 1;
    }
    // The written font programs are the files themselves.
    auto reread = load_pdf_document(*bytes);
    ASSERT_OK(reread);
    for (std::size_t i = 0; i < count; ++i) {
        auto resources = page_resources(**reread, i);
        ASSERT_OK(resources);
        // /Font -> Type0 -> descendant -> descriptor -> /FontFile2, each a dictionary.
        const auto follow = [&](const PdfObject& from, std::string_view key) {
            const PdfDictionary* dict = from.dictionary() ? from.dictionary()
                                        : from.stream()   ? &from.stream()->dict
                                                          : nullptr;
            const PdfObject* entry = dict != nullptr ? dict->find(key) : nullptr;
            if (entry == nullptr) return PdfObject();
            if (const PdfArray* items = entry->array(); items != nullptr && !items->empty())
                return resolve_object(**reread, items->front()).value_or(PdfObject());
            return resolve_object(**reread, *entry).value_or(PdfObject());
        };
        PdfObject object = follow(PdfObject::make_dictionary(*resources), "Font");
        for (const std::string& key : {font_resource_name(set->faces[i]), std::string("DescendantFonts"),
                                       std::string("FontDescriptor"), std::string("FontFile2")})
            object = follow(object, key);
        const PdfStream* program = object.stream();
        ASSERT_NE(program, nullptr) << set->faces[i].key;
        auto decoded = decode_stream(**reread, program->dict, program->data);
        ASSERT_OK(decoded);
        // Compared inside EXPECT_TRUE, so a mismatch prints the face's key and not two whole font
        // files.
        EXPECT_TRUE(decoded->data == set->faces[i].data->view()) << set->faces[i].key;
    }
}

// A face embedded in two documents, its words read before either is written: the words come out
// of the program as embedded, and both documents write the program as one compression of the
// file gives it, with the same bytes.
TEST(FontEmbedding, AFaceInTwoDocumentsReadsBeforeWritingAndWritesTheSameProgram) {
    auto set = scan_font_dir(VELKORA_PDF_VENDOR_FONTS_DIR);
    ASSERT_OK(set);
    const FontFace* face = font_by_name(*set, "dejavusans");
    ASSERT_NE(face, nullptr);
    const std::u32string word = U"Слово";
    std::vector<std::string> programs;
    // Holding the first font here keeps it alive after its document is gone at the end of the loop
    // body. Without that, a new font could reuse the freed address and the pointer comparison
    // would prove nothing.
    std::shared_ptr<const PdfFont> first_loaded;
    for (int copy = 0; copy < 2; ++copy) {
        auto doc = one_page(fmt::format("BT /{} 10 Tf 20 100 Td {} Tj ET", font_resource_name(*face),
                                        glyph_hex(*face, word)),
                            "<<>>")
                       .load();
        ASSERT_NE(doc, nullptr);
        auto embedded = embed_font(*doc, *face);
        ASSERT_OK(embedded);
        // Loaded as its readers load it once in the process, and kept for each document that
        // embeds it; what it reads is the same as a fresh load of the written file below.
        const auto loaded = find_shared_font(*doc, embedded->font);
        ASSERT_NE(loaded, nullptr);
        if (copy == 0) first_loaded = loaded;
        EXPECT_EQ(loaded.get(), first_loaded.get());
        ASSERT_OK(
            add_page_resource(*doc, 0, "Font", embedded->resource_name, PdfObject::make_reference(embedded->font)));
        // These words are read from the document in memory, before writing; the same check on the
        // reread file has to give the same text.
        auto words = page_words(*doc, 0);
        ASSERT_OK(words);
        ASSERT_EQ(words->size(), 1u);
        EXPECT_EQ(words->front().text, utf8(word));

        auto bytes = write_full_document(*doc);
        ASSERT_OK(bytes);
        auto reread = load_pdf_document(*bytes);
        ASSERT_OK(reread);
        auto reread_words = page_words(**reread, 0);
        ASSERT_OK(reread_words);
        ASSERT_EQ(reread_words->size(), 1u);
        EXPECT_EQ(reread_words->front().text, utf8(word));
        // /Font -> Type0 -> descendant -> descriptor -> /FontFile2.
        auto resources = page_resources(**reread, 0);
        ASSERT_OK(resources);
        PdfObject object = PdfObject::make_dictionary(*resources);
        for (const std::string& key : {std::string("Font"), embedded->resource_name, std::string("DescendantFonts"),
                                       std::string("FontDescriptor"), std::string("FontFile2")}) {
            // Each step has to start from a dictionary. The stream appears at the last step,
            // /FontFile2, so the walk adds one program per document.
            const PdfDictionary* from = object.dictionary();
            ASSERT_NE(from, nullptr) << key;
            const PdfObject* entry = from->find(key);
            ASSERT_NE(entry, nullptr) << key;
            const PdfArray* items = entry->array();
            object = resolve_object(**reread, items != nullptr && !items->empty() ? items->front() : *entry)
                         .value_or(PdfObject());
            // The data is taken as stored, still compressed, because the test compares compressed
            // bytes.
            if (const PdfStream* stream = object.stream(); stream != nullptr) programs.push_back(stream->data);
        }
    }
    PdfDictionary dict;
    dict.insert("Length1", PdfObject::make_integer(static_cast<std::int64_t>(face->data->size())));
    // The reference compresses the whole file once, outside any document. Equal bytes below mean
    // that embedding neither altered the program nor compressed it another way.
    auto compressed = flate_stream(std::move(dict), face->data->view());
    ASSERT_OK(compressed);
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_TRUE(programs[0] == compressed->data);
    EXPECT_TRUE(programs[1] == programs[0]);
}

// The set maps its files: one removed after the set was loaded still embeds whole, and one cut
// short under the mapping is refused instead of written out with zeros in place of its end.
TEST(FontEmbedding, FacesWhoseFilesChangeAfterTheSetIsLoaded) {
    velkora::testing::TempFolder folder;
    const fs::path source = fs::path(VELKORA_PDF_VENDOR_FONTS_DIR) / "DejaVuSans.ttf";
    const std::string original = testing::read_file(source.string());
    // Both files have the same contents, so any difference in the results comes from what is done
    // to them after the scan.
    for (const char* name : {"removed.ttf", "cut.ttf"}) folder.write(name, original);
    auto set = scan_font_dir(folder.path());
    ASSERT_OK(set);
    ASSERT_EQ(set->faces.size(), 2u);
    // The faces are told apart by file name, so the test does not depend on the order in which the
    // scan lists them. Both are references into the set, which has to stay unchanged while they
    // are used.
    const FontFace& cut = set->faces[0].path.filename() == "cut.ttf" ? set->faces[0] : set->faces[1];
    const FontFace& removed = &cut == &set->faces[0] ? set->faces[1] : set->faces[0];
    // Both changes have to come after the scan, which has already mapped the files. Removal takes
    // away the name but not the mapped contents; the cut leaves the first 4096 bytes, and the
    // mapping reads as zeros past them.
    fs::remove(removed.path);
    fs::resize_file(cut.path, 4096);

    // Each in a document of its own: the faces share a name, and a document embeds a name once.
    auto first = one_page("", "<<>>").load();
    auto second = one_page("", "<<>>").load();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_OK(embed_font(*first, removed));
    auto refused = embed_font(*second, cut);
    ASSERT_FALSE(refused.has_value());
    // The refusal is reported as an I/O error that names the file, so that the user can tell which
    // font changed.
    EXPECT_EQ(refused.error().kind(), PdfErrorKind::Io);
    EXPECT_NE(pdf_error_to_string(refused.error()).find("cut.ttf"), std::string::npos);
    EXPECT_TRUE(cut.data->damaged());
    // The removed file still reads whole through its mapping, even though its path no longer
    // exists.
    EXPECT_EQ(removed.data->view(), original);
}

}  // namespace
}  // namespace velkora::pdf
