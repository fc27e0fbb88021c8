// Content appended to existing pages: the /Contents lists it leaves, the shared wrapping
// streams, and a stamp on Debian's libtasn1 manual and on a page that leaves its graphics state
// changed, checked with qpdf, pdftoppm and pdftotext.

#include "velkora-pdf/page_content.hpp"

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "page_edit_support.hpp"

using namespace velkora::pdf;
using namespace velkora::pdf::testing;

namespace {

constexpr const char* kManual = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";

PdfArray contents_of(const PdfDocument& doc, std::uint64_t page) {
    auto dict = page_dictionary(doc, page);
    const PdfObject* contents = dict ? dict->find("Contents") : nullptr;
    if (contents == nullptr || contents->array() == nullptr) {
        ADD_FAILURE() << "/Contents of page " << page << " is no direct array";
        return {};
    }
    return *contents->array();
}

// The shared wrapping streams as references, in the order open, close.
std::pair<PdfObject, PdfObject> wrapping(const PdfDocument& doc) {
    const auto open = doc.content_open_stream.get();
    const auto close = doc.content_close_stream.get();
    EXPECT_TRUE(open && close);
    return {ref(open ? open->number : 0), ref(close ? close->number : 0)};
}

}  // namespace

TEST(PageContent, ContentsListsAfterAppends) {
    struct Case {
        const char* name;
        const char* contents;
        // The page's content before the wrapping (references).
        PdfArray old;
    };
    const Case cases[] = {
        {"no contents", "", {}},
        {"one stream", "/Contents 4 0 R", {ref(4)}},
        {"direct array", "/Contents[4 0 R 4 0 R]", {ref(4), ref(4)}},
        {"referenced array", "/Contents 5 0 R", {ref(4), ref(4)}},
        {"not a content value", "/Contents 12", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = open_pdf(
            TestPdf()
                .object(1, "<</Type/Catalog/Pages 2 0 R>>")
                .object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>")
                .object(3, std::string("<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]") + c.contents + ">>")
                .object(4, "<</Length 3>>stream\n0 g\nendstream")
                .object(5, "[4 0 R 4 0 R]")
                .with_table("/Root 1 0 R"));
        ASSERT_TRUE(doc);
        auto first = append_page_content(*doc, 0, "1 0 0 rg");
        ASSERT_OK(first);
        auto second = append_page_content(*doc, 0, "0 1 0 rg");
        ASSERT_OK(second);
        EXPECT_EQ(*first, (ObjectId{first->number, 0}));
        EXPECT_NE(first->number, second->number);

        const auto [open, close] = wrapping(*doc);
        PdfArray expected{open};
        expected.insert(expected.end(), c.old.begin(), c.old.end());
        expected.insert(expected.end(), {close, ref(first->number), ref(second->number)});
        EXPECT_EQ(contents_of(*doc, 0), expected);
        // A referenced array object is left as it was.
        auto object5 = load_object(*doc, 5, 0);
        ASSERT_TRUE(object5);
        EXPECT_EQ(*object5, PdfObject::make_array({ref(4), ref(4)}));
    }
}

TEST(PageContent, StreamsHoldTheWrappedContent) {
    auto doc = open_pdf(empty_pages(2));
    ASSERT_TRUE(doc);
    auto appended = append_page_content(*doc, 0, "0 0 1 rg 1 1 5 5 re f");
    ASSERT_OK(appended);
    auto empty = append_page_content(*doc, 1, "");
    ASSERT_OK(empty);

    EXPECT_EQ(stream_data(*doc, *appended), "\nq\n0 0 1 rg 1 1 5 5 re f\nQ\n");
    EXPECT_EQ(stream_data(*doc, *empty), "\nq\n\nQ\n");
    auto stored = load_object(*doc, appended->number, 0);
    ASSERT_TRUE(stored && stored->stream());
    EXPECT_TRUE(stored->stream()->dict.find("Filter")->is_name("FlateDecode"));
    EXPECT_EQ(stored->stream()->dict.size(), 1u);  // /Length is added when written

    // One pair of plain wrapping streams serves both pages.
    const auto [open, close] = wrapping(*doc);
    EXPECT_EQ(contents_of(*doc, 0)[0], open);
    EXPECT_EQ(contents_of(*doc, 1)[0], open);
    for (const auto& [id, bytes] :
         {std::pair{*open.reference(), std::string("q\n")}, std::pair{*close.reference(), std::string("\nQ\n")}}) {
        auto stream = load_object(*doc, id.number, id.generation);
        ASSERT_TRUE(stream && stream->stream());
        EXPECT_EQ(stream->stream()->data, bytes);
        EXPECT_EQ(stream->stream()->dict.size(), 1u);
        EXPECT_EQ(dict_get_integer(stream->stream()->dict, "Length"), static_cast<std::int64_t>(bytes.size()));
    }
}

TEST(PageContent, APageWrappedBeforeAReloadIsWrappedAgain) {
    TempFolder folder;
    auto doc = open_pdf(empty_pages(1));
    ASSERT_TRUE(doc);
    ASSERT_OK(append_page_content(*doc, 0, "0 g"));
    auto reloaded = open_pdf(read_file(write_whole(*doc, folder, "once.pdf")));
    ASSERT_TRUE(reloaded);
    const PdfArray before = contents_of(*reloaded, 0);
    ASSERT_EQ(before.size(), 3u);

    auto again = append_page_content(*reloaded, 0, "1 g");
    ASSERT_OK(again);
    const auto [open, close] = wrapping(*reloaded);
    PdfArray expected{open};
    expected.insert(expected.end(), before.begin(), before.end());
    expected.insert(expected.end(), {close, ref(again->number)});
    EXPECT_EQ(contents_of(*reloaded, 0), expected);
    EXPECT_NE(before[0], open);
}

TEST(PageContent, AMissingPageChangesNothing) {
    auto doc = open_pdf(empty_pages(5));
    ASSERT_TRUE(doc);
    auto refused = append_page_content(*doc, 5, "0 g");
    ASSERT_FALSE(refused);
    EXPECT_EQ(pdf_error_to_string(refused.error()), "страницы с номером 5 нет: в документе 5 стр.");
    for (std::uint64_t page = 0; page < 5; ++page) {
        auto dict = page_dictionary(*doc, page);
        ASSERT_TRUE(dict);
        EXPECT_FALSE(dict->contains("Contents"));
    }
}

namespace {

// A page whose content ends inside an unclosed "q 2 0 0 2 0 0 cm", so that whatever comes after
// it is drawn twice as large unless the page is wrapped.
std::string page_left_scaled() {
    const std::string content = "q 2 0 0 2 0 0 cm 1 0 0 rg 10 10 20 20 re f";
    return TestPdf()
        .object(1, "<</Type/Catalog/Pages 2 0 R>>")
        .object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>")
        .object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 300]/Contents 4 0 R>>")
        .object(4, "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream")
        .with_table("/Root 1 0 R");
}

// Whether the pixel is the stamp's pure blue.
bool is_blue(const Picture& picture, std::uint32_t x, std::uint32_t y) {
    const auto [r, g, b] = pixel(picture, x, y);
    return r < 10 && g < 10 && b > 245;
}

// Checks that the picture of a page `height` points high shows the stamp exactly over
// x 100..150, y 100..150 of user space: blue one pixel inside the edges, not blue one pixel out.
void expect_stamp(const Picture& picture, int page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    const std::uint32_t top = picture.height - 150;  // rows 0 from the top, 1 pixel per point
    for (std::uint32_t x = 101; x < 149; x += 6) {
        EXPECT_TRUE(is_blue(picture, x, top + 1)) << x;
        EXPECT_TRUE(is_blue(picture, x, top + 48)) << x;
        EXPECT_FALSE(is_blue(picture, x, top - 1)) << x;
        EXPECT_FALSE(is_blue(picture, x, top + 51)) << x;
    }
    for (std::uint32_t y = top + 1; y < top + 49; y += 6) {
        EXPECT_TRUE(is_blue(picture, 101, y)) << y;
        EXPECT_TRUE(is_blue(picture, 148, y)) << y;
        EXPECT_FALSE(is_blue(picture, 98, y)) << y;
        EXPECT_FALSE(is_blue(picture, 151, y)) << y;
    }
}

// The data of every stream qpdf lists, by object, as qpdf --json gives it (base64).
std::map<std::string, std::string> stream_data_by_object(const nlohmann::json& document) {
    std::map<std::string, std::string> data;
    for (const auto& [key, value] : document["qpdf"][1].items())
        if (key.starts_with("obj:") && value.contains("stream") && value["stream"].contains("data"))
            data[key.substr(4)] = value["stream"]["data"].get<std::string>();
    return data;
}

}  // namespace

TEST(PageContent, StampOnEveryPageOfRealDocuments) {
    ASSERT_TRUE(std::filesystem::exists(kManual)) << "libtasn1-doc is not installed";
    TempFolder folder;
    const std::string stamp = "0 0 1 rg 100 100 50 50 re f";
    const std::pair<std::string, std::string> inputs[] = {{"manual", read_file(kManual)},
                                                          {"scaled", page_left_scaled()}};
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        const std::string before_path = folder.write(name + "-before.pdf", bytes);
        auto doc = open_pdf(bytes);
        ASSERT_TRUE(doc);
        const std::uint64_t pages = doc->pages.size();
        for (std::uint64_t page = 0; page < pages; ++page) ASSERT_OK(append_page_content(*doc, page, stamp));
        const std::string path = write_whole(*doc, folder, name + ".pdf");

        const ToolResult check = qpdf_check(path);
        EXPECT_TRUE(qpdf_check_is_clean(check)) << check.output;

        for (std::uint64_t page = 0; page < pages; ++page) {
            const auto picture = render_page(path, static_cast<int>(page));
            ASSERT_TRUE(picture);
            expect_stamp(*picture, static_cast<int>(page));
        }

        // The page's own text stays where it was.
        const std::vector<BoxedWord> old_words = pdftotext_words(before_path);
        const std::vector<BoxedWord> new_words = pdftotext_words(path);
        ASSERT_EQ(old_words.size(), new_words.size());
        for (std::size_t i = 0; i < old_words.size(); ++i) {
            EXPECT_EQ(old_words[i].text, new_words[i].text);
            EXPECT_NEAR(old_words[i].x0, new_words[i].x0, 0.01) << old_words[i].text;
            EXPECT_NEAR(old_words[i].y0, new_words[i].y0, 0.01) << old_words[i].text;
            EXPECT_NEAR(old_words[i].x1, new_words[i].x1, 0.01) << old_words[i].text;
            EXPECT_NEAR(old_words[i].y1, new_words[i].y1, 0.01) << old_words[i].text;
        }

        // One pair of wrapping streams for the whole document: every page starts with the same
        // "q\n" stream and closes with the same "\nQ\n" stream before its stamp.
        const ToolResult json = run_tool(
            {"qpdf", "--json", "--json-key=pages", "--json-key=qpdf", "--json-stream-data=inline", path});
        ASSERT_EQ(json.exit_code, 0);
        const nlohmann::json parsed = nlohmann::json::parse(json.output);
        const auto data = stream_data_by_object(parsed);
        std::set<std::string> opens, closes;
        for (const auto& page : parsed["pages"]) {
            const auto& contents = page["contents"];
            ASSERT_GE(contents.size(), 3u);
            opens.insert(contents[0].get<std::string>());
            closes.insert(contents[contents.size() - 2].get<std::string>());
        }
        ASSERT_EQ(opens.size(), 1u);
        ASSERT_EQ(closes.size(), 1u);
        EXPECT_EQ(data.at(*opens.begin()), "cQo=");   // "q\n"
        EXPECT_EQ(data.at(*closes.begin()), "ClEK");  // "\nQ\n"
        EXPECT_EQ(std::count_if(data.begin(), data.end(), [](const auto& d) { return d.second == "cQo="; }), 1);
        EXPECT_EQ(std::count_if(data.begin(), data.end(), [](const auto& d) { return d.second == "ClEK"; }), 1);
    }
}
