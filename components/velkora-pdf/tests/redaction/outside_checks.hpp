#pragma once
// What the outside tools read from a redacted file: pdftotext's word boxes, mutool's text,
// pdftoppm's pixels, pdfimages' list and pictures, qpdf's JSON.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkora-pdf/page_tree.hpp"

#include "external_tool.hpp"

namespace velkora::pdf::testing {

// One word of `pdftotext -bbox-layout`, in its coordinates (origin at the top left).
struct BoxedWord {
    std::string text;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};

struct BoxedPage {
    double width = 0.0, height = 0.0;
    std::vector<BoxedWord> words;
};

// The words of page `page` (1-based) as pdftotext -bbox-layout reads them.
BoxedPage pdftotext_boxes(const std::string& path, int page);

// The area in default user space that takes the word's glyphs: its box a little narrower (so
// no neighbouring glyph centre falls in) and a little taller than pdftotext's.
PdfRect area_over(const BoxedWord& word, const BoxedPage& page);

// The whole text of `mutool draw -F txt`.
std::string mutool_text(const std::string& path);
// The same of page `page` (1-based) alone.
std::string mutool_text(const std::string& path, int page);

// The text of `pdftotext` (plain, not laid out) of the whole file.
std::string plain_text(const std::string& path);

// An RGB picture of page `page` (1-based) at 72 dpi from pdftoppm: one pixel a point.
struct Rendering {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    // The pixel under the point (x, y) of default user space, as r, g, b.
    std::vector<std::uint8_t> at(double x, double y) const;
};
Rendering pdftoppm_page(const std::string& path, int page);

// One line of `pdfimages -list`.
struct ListedImage {
    int page = 0;
    std::string type;  // image, smask, mask, stencil
    std::uint32_t width = 0, height = 0;
    std::string encoding;  // image, jpeg, jpx, ...
};
std::vector<ListedImage> pdfimages_list(const std::string& path);

// The pictures of one page as `pdfimages -png` writes them, in list order.
struct Picture {
    std::uint32_t width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> samples;  // rows from the top
    std::uint8_t sample(std::uint32_t column, std::uint32_t row, std::uint32_t channel) const {
        return samples[(std::size_t{row} * width + column) * channels + channel];
    }
};
std::vector<Picture> pdfimages_png(const std::string& path, int page);

// `qpdf --json` of the file, and an object of its "qpdf" part by reference ("6 0 R").
nlohmann::json qpdf_json(const std::string& path);
const nlohmann::json& json_object(const nlohmann::json& dump, const std::string& reference);

// The bytes of the file `qpdf --qdf --object-streams=disable` writes.
std::string qdf_dump(const std::string& path);

}  // namespace velkora::pdf::testing
