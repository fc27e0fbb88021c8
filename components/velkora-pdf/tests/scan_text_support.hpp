#pragma once
// Helpers of the tests that draw words in faces of the vendor font folder: the faces, report
// documents made from an empty file, and pdftoppm's one-bit pictures of them.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-pdf/font_set.hpp"
#include "velkora-pdf/new_file.hpp"
#include "velkora-pdf/report_pages.hpp"

#include "page_edit_support.hpp"

namespace velkora::pdf::testing {

inline const FontSet& vendor_fonts() {
    static const FontSet set = [] {
        auto loaded = scan_font_dir(VELKORA_PDF_VENDOR_FONTS_DIR);
        EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : pdf_error_to_string(loaded.error()));
        return loaded ? std::move(*loaded) : FontSet{};
    }();
    return set;
}

// A face of the vendor folder by key; a failure and a stand-in face when it is missing.
inline const FontFace& vendor_face(std::string_view key) {
    static const FontFace none;
    const FontFace* face = font_by_name(vendor_fonts(), key);
    if (face == nullptr) ADD_FAILURE() << "no face " << key << " in the vendor folder";
    return face != nullptr ? *face : none;
}

// An empty document with one page of the given size added by add_page.
inline std::unique_ptr<PdfDocument> one_report_page(double width, double height) {
    auto doc = open_pdf(write_empty_pdf());
    if (doc) {
        EXPECT_TRUE(add_page(*doc, width, height).has_value());
    }
    return doc;
}

// The data of the last content stream of a page: what the last drawing appended.
inline std::string last_appended(const PdfDocument& doc, std::uint64_t page) {
    auto dict = page_dictionary(doc, page);
    const PdfObject* contents = dict ? dict->find("Contents") : nullptr;
    if (contents == nullptr || contents->array() == nullptr || contents->array()->empty()) return {};
    return stream_data(doc, *contents->array()->back().reference());
}

// A one-bit picture, one byte per pixel: 1 for black (ink), 0 for white.
struct InkMask {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> ink;
    bool at(std::uint32_t x, std::uint32_t y) const { return ink[std::size_t{y} * width + x] != 0; }
};

// A binary PBM (P4) file with single blanks or line feeds between the header's fields.
inline std::optional<InkMask> read_pbm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    InkMask mask;
    if (!(in >> magic >> mask.width >> mask.height) || magic != "P4") return std::nullopt;
    in.get();
    const std::size_t row_bytes = (mask.width + 7) / 8;
    std::vector<unsigned char> packed(row_bytes * mask.height);
    if (!in.read(reinterpret_cast<char*>(packed.data()), static_cast<std::streamsize>(packed.size())))
        return std::nullopt;
    mask.ink.resize(std::size_t{mask.width} * mask.height);
    for (std::uint32_t y = 0; y < mask.height; ++y)
        for (std::uint32_t x = 0; x < mask.width; ++x)
            mask.ink[std::size_t{y} * mask.width + x] = (packed[y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
    return mask;
}

// pdftoppm's picture of the first page in black and white without anti-aliasing, at `dpi`.
inline std::optional<InkMask> render_mono(const std::string& pdf, int dpi = 72) {
    TempFolder folder;
    const std::string prefix = (folder.path() / "page").string();
    const ToolResult result = run_tool({"pdftoppm", "-r", std::to_string(dpi), "-f", "1", "-l", "1", "-mono", "-aa",
                                        "no", "-aaVector", "no", "-singlefile", pdf, prefix});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return read_pbm(prefix + ".pbm");
}

}  // namespace velkora::pdf::testing
