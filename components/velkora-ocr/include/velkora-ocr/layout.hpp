#pragma once
// Page layout: the loaded layout engine, and the blocks of a page picture (titles, headings, text,
// tables, figures, seals, page furniture) as the program's own regions with a coarse kind.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "ostrel-ocr-core/domain/adapters/layout_catalogue.hpp"
#include "ostrel-ocr-core/domain/adapters/layout_detection_adapter.hpp"
#include "ostrel-ocr-core/domain/adapters/layout_records.hpp"
#include "velkora-ocr/ocr_engine_error.hpp"
#include "velkora-ocr/page_raster.hpp"

namespace velkora::ocr {

// The loaded page-layout model: the configuration it was built with and the predictor that runs
// it. Read-only once built and shared between threads.
struct LayoutEngine {
    ostrel::ocr::LayoutDetectionConfig config;
    ostrel::ocr::LayoutPredictor predictor;
};

enum class LayoutKind : std::uint8_t {
    DocumentTitle,
    Heading,
    Text,
    Table,
    Figure,  // pictures, charts, formulas, pictures in headers and footers
    Seal,
    PageFurniture,  // running headers and footers, page numbers
    Other,
};

struct LayoutRegion {
    // Position among the kept regions, present when the model lists them in reading order.
    std::optional<std::uint32_t> order;
    float score = 0.0f;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;  // raster pixels, y downward
    LayoutKind kind = LayoutKind::Other;
};

LayoutKind layout_kind_for_type(ostrel::ocr::LayoutElementType type);

// Picture-like types, dropped when they cover more than half the page.
bool is_picture_like(ostrel::ocr::LayoutElementType type);

// The regions of a layout output's first picture on a page of width × height pixels: picture-like
// blocks over half the page dropped, `order` counting the kept ones when the output is in reading
// order, sorted by `order` (absent last) and then by top.
std::vector<LayoutRegion> layout_regions(const ostrel::ocr::LayoutDetectionOutput& output, std::uint32_t width,
                                         std::uint32_t height);

// Runs the engine on the raster, which it takes (the engine keeps its pictures); picture-like
// blocks over half the page are dropped and the rest sorted as `layout_regions` sorts them. A
// failure is `Recognition`.
std::expected<std::vector<LayoutRegion>, OcrEngineError> detect_page_layout(const LayoutEngine& engine,
                                                                            PageRaster raster);
// The same for a picture others keep (layout Rgb): the engine reads it where it lies.
std::expected<std::vector<LayoutRegion>, OcrEngineError> detect_page_layout(const LayoutEngine& engine,
                                                                            ostrel::ocr::SharedRgbImage picture);

}  // namespace velkora::ocr
