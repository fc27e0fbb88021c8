#pragma once
// Helpers of the tests that draw onto existing pages: small files built here, pictures, the
// decoded content of a page, and what the outside tools (pdftoppm, pdftotext) see in a file.

#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-pdf/document_writer.hpp"
#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-test-support/outside_readers.hpp"
#include "velkora-test-support/ppm.hpp"

#include "document_support.hpp"
#include "test_pdf_builder.hpp"

namespace velkora::pdf::testing {

// A minimal baseline JPEG of 1 × 1 grey pixel (as libjpeg writes it).
inline const std::string& tiny_jpeg_bytes() {
    static const std::string bytes = [] {
        const unsigned char data[] = {
            0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01,
            0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x02, 0x02, 0x02, 0x03, 0x02, 0x02, 0x02, 0x03,
            0x03, 0x03, 0x03, 0x04, 0x06, 0x04, 0x04, 0x04, 0x04, 0x04, 0x08, 0x06, 0x06, 0x05, 0x06, 0x09, 0x08, 0x0A,
            0x0A, 0x09, 0x08, 0x09, 0x09, 0x0A, 0x0C, 0x0F, 0x0C, 0x0A, 0x0B, 0x0E, 0x0B, 0x09, 0x09, 0x0D, 0x11, 0x0D,
            0x0E, 0x0F, 0x10, 0x10, 0x11, 0x10, 0x0A, 0x0C, 0x12, 0x13, 0x12, 0x10, 0x13, 0x0F, 0x10, 0x10, 0x10, 0xFF,
            0xC0, 0x00, 0x0B, 0x08, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xFF, 0xC4,
            0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x2A, 0x9F, 0xFF, 0xD9};
        return std::string(reinterpret_cast<const char*>(data), sizeof data);
    }();
    return bytes;
}

inline JpegImage grey_pixel() { return JpegImage{tiny_jpeg_bytes(), 1, 1, true}; }

// A document of one page with `page_entries` in its dictionary under a /Pages node with
// `pages_entries`; object 4 is free for the test to use.
inline std::string one_page(std::string_view page_entries, std::string_view pages_entries = "",
                            std::string_view object4 = "<<>>") {
    return TestPdf()
        .object(1, "<</Type/Catalog/Pages 2 0 R>>")
        .object(2, std::string("<</Type/Pages/Kids[3 0 R]/Count 1") + std::string(pages_entries) + ">>")
        .object(3, std::string("<</Type/Page/Parent 2 0 R") + std::string(page_entries) + ">>")
        .object(4, object4)
        .with_table("/Root 1 0 R");
}

// A document of `count` empty pages of 200 × 200 points, objects 3 on.
inline std::string empty_pages(std::uint32_t count) {
    std::string kids;
    TestPdf pdf;
    pdf.object(1, "<</Type/Catalog/Pages 2 0 R>>");
    for (std::uint32_t i = 0; i < count; ++i) {
        kids += std::to_string(3 + i) + " 0 R ";
        pdf.object(3 + i, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>");
    }
    pdf.object(2, "<</Type/Pages/Kids[" + kids + "]/Count " + std::to_string(count) + ">>");
    return pdf.with_table("/Root 1 0 R");
}

// The dictionary under `key`, as a copy; empty (and a failure) when there is none.
inline PdfDictionary dictionary_entry(const PdfDictionary& dict, std::string_view key) {
    const PdfObject* value = dict.find(key);
    if (value == nullptr || value->dictionary() == nullptr) {
        ADD_FAILURE() << "no dictionary under /" << key;
        return {};
    }
    return *value->dictionary();
}

// The page's content streams decoded and joined.
inline std::string joined_page_content(const PdfDocument& doc, std::uint64_t page) {
    auto streams = page_content_streams(doc, page);
    EXPECT_TRUE(streams);
    std::string text;
    if (streams)
        for (const PageContentStream& s : *streams) text += s.content.data;
    return text;
}

// The decoded data of stream object `id`; empty (and a failure) when it is no stream.
inline std::string stream_data(const PdfDocument& doc, ObjectId id) {
    auto object = load_object(doc, id.number, id.generation);
    const PdfStream* stream = object ? object->stream() : nullptr;
    if (stream == nullptr) {
        ADD_FAILURE() << "object " << id.number << " is no stream";
        return {};
    }
    auto decoded = decode_stream(doc, stream->dict, stream->data);
    EXPECT_TRUE(decoded);
    return decoded ? decoded->data : std::string();
}

// The document written whole into `folder` under `name`, a file every outside reader reads
// without a complaint; its path.
inline std::string write_whole(const PdfDocument& doc, const TempFolder& folder, const std::string& name) {
    auto bytes = write_full_document(doc);
    EXPECT_TRUE(bytes) << (bytes ? "" : pdf_error_to_string(bytes.error()));
    const std::string path = folder.write(name, bytes ? *bytes : std::string());
    EXPECT_EQ(velkora::testing::outside_reader_complaints(path), "") << name;
    return path;
}

inline std::string picture_fixture(std::string_view name) {
    return fixture_path(std::string("pictures/") + std::string(name));
}

// A picture file of the fixtures as a JpegImage of the given size.
inline JpegImage jpeg_fixture(std::string_view name, std::uint32_t width, std::uint32_t height, bool grey) {
    return JpegImage{read_file(picture_fixture(name)), width, height, grey};
}

using velkora::testing::Picture;

// pdftoppm's picture of one page (0-based) at `dpi`, in RGB; nothing when it fails.
inline std::optional<Picture> render_page(const std::string& pdf, int page, int dpi = 72) {
    TempFolder folder;
    const std::string number = std::to_string(page + 1);
    const std::filesystem::path prefix = folder.path() / "page";
    const ToolResult result = run_tool(
        {"pdftoppm", "-r", std::to_string(dpi), "-f", number, "-l", number, "-singlefile", pdf, prefix.string()});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return velkora::testing::read_ppm(prefix.string() + ".ppm");
}

// mutool's picture of one page (0-based) at `dpi`, in RGB; nothing when it fails. Unlike
// pdftoppm, which paints a placed picture one pixel beyond its right and lower edges, mutool
// paints pictures exactly over the pixels they cover.
inline std::optional<Picture> render_page_with_mutool(const std::string& pdf, int page, int dpi = 72) {
    TempFolder folder;
    const std::string out = (folder.path() / "page.ppm").string();
    const int status = velkora::testing::run_tool_to_file(
        {"mutool", "draw", "-q", "-r", std::to_string(dpi), "-c", "rgb", "-o", out, pdf, std::to_string(page + 1)});
    EXPECT_EQ(status, 0);
    return velkora::testing::read_ppm(out);
}

// The pixel at column x, row y (from the top).
inline std::array<std::uint8_t, 3> pixel(const Picture& picture, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t(y) * picture.width + x) * image::channel_count(picture.layout);
    return {picture.samples[at], picture.samples[at + 1], picture.samples[at + 2]};
}

// One word of pdftotext -bbox-layout: its text and its box (y downwards from the page's top).
struct BoxedWord {
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int page = 0;  // 0-based
};

inline double parsed_number(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The words of pdftotext's -bbox-layout (its reading order) or -bbox (content order), boxes with
// y downwards.
inline std::vector<BoxedWord> pdftotext_words(const std::string& pdf, const std::string& mode = "-bbox-layout") {
    const ToolResult result = run_tool({"pdftotext", "-q", mode, pdf, "-"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    static const std::regex tag(
        R"re(<page |<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    std::vector<BoxedWord> words;
    int page = -1;
    for (auto it = std::sregex_iterator(result.output.begin(), result.output.end(), tag); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        if (!m[1].matched) {
            ++page;
            continue;
        }
        words.push_back({m[5].str(), parsed_number(m[1].str()), parsed_number(m[2].str()), parsed_number(m[3].str()),
                         parsed_number(m[4].str()), page});
    }
    return words;
}

}  // namespace velkora::pdf::testing
