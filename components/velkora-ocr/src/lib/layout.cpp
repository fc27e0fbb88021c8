/*
 * Turns the layout detector's raw elements into page regions with a bounding box, kind, score and
 * optional reading position. The detect_page_layout overloads send one page through the detector
 * as a batch of one and hand the output to layout_regions. That function draws regions from a
 * RegionSteps cursor, which drops oversized pictures and numbers the rest, then sorts them. A
 * detector failure comes back as a Recognition error carrying the formatted message.
 */
#include "velkora-ocr/layout.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/utils/numeric.hpp"

namespace velkora::ocr {
namespace {

using ostrel::ocr::LayoutElement;
using ostrel::ocr::LayoutElementType;

// Indexed by the element type's code; codes beyond it are `Other`.
constexpr std::array<LayoutKind, 26> kind_by_type = {
    LayoutKind::DocumentTitle, LayoutKind::Heading,       LayoutKind::Text,   LayoutKind::Text,
    LayoutKind::Text,          LayoutKind::Figure,        LayoutKind::Table,  LayoutKind::Figure,
    LayoutKind::Figure,        LayoutKind::Text,          LayoutKind::Text,   LayoutKind::Text,
    LayoutKind::Text,          LayoutKind::PageFurniture, LayoutKind::Figure, LayoutKind::PageFurniture,
    LayoutKind::Figure,        LayoutKind::Text,          LayoutKind::Seal,   LayoutKind::PageFurniture,
    LayoutKind::Text,          LayoutKind::Text,          LayoutKind::Text,   LayoutKind::Figure,
    LayoutKind::Text,          LayoutKind::Text,
};

// Turns the elements one by one into regions, skipping the dropped ones and counting the kept.
class RegionSteps {
public:
    // Holds a reference to the element vector, which must outlive this object and stay unchanged
    // while regions are drawn.
    RegionSteps(const std::vector<LayoutElement>& elements, float page_area, bool reading_order)
        : elements_(elements), page_area_(page_area), reading_order_(reading_order) {}

    // Resumes after the last element looked at and returns the next one kept. An empty result
    // means the list is used up, so one object serves one walk.
    std::optional<LayoutRegion> next_layout_region() {
        while (next_ < elements_.size()) {
            const LayoutElement& element = elements_[next_++];
            const LayoutElementType type = ostrel::ocr::layout_element_type_from_label(element.label);
            LayoutRegion region;
            // The box is seeded from the first point so that the region's default coordinates
            // cannot stretch it. An element without points keeps those defaults.
            if (!element.bbox.empty()) {
                region.x0 = region.x1 = element.bbox[0][0];
                region.y0 = region.y1 = element.bbox[0][1];
            }
            for (const auto& [x, y] : element.bbox) {
                region.x0 = std::min(region.x0, x);
                region.y0 = std::min(region.y0, y);
                region.x1 = std::max(region.x1, x);
                region.y1 = std::max(region.y1, y);
            }
            // On a 1000 by 1000 page an 800 by 700 picture is dropped (560000 > 500000), while one
            // of exactly 500000 stays.
            if (is_picture_like(type) && (region.y1 - region.y0) * (region.x1 - region.x0) > 0.5f * page_area_)
                continue;
            // Numbered by regions kept, not by element index, so drops leave no gaps: if the
            // second of three elements goes, the others get 0 and 1.
            if (reading_order_) region.order = kept_;
            ++kept_;
            region.score = element.score;
            region.kind = layout_kind_for_type(type);
            return region;
        }
        return std::nullopt;
    }

private:
    const std::vector<LayoutElement>& elements_;
    float page_area_;
    bool reading_order_;
    std::size_t next_ = 0;
    std::uint32_t kept_ = 0;
};

}  // namespace

LayoutKind layout_kind_for_type(LayoutElementType type) {
    const auto code = static_cast<std::size_t>(type);
    // The bounds check must come before the lookup, since the detector's enum may hold codes past
    // the end of the table.
    return code < kind_by_type.size() ? kind_by_type[code] : LayoutKind::Other;
}

bool is_picture_like(LayoutElementType type) {
    switch (type) {
        case LayoutElementType::Image:
        case LayoutElementType::Chart:
        case LayoutElementType::Formula:
        case LayoutElementType::HeaderImage:
        case LayoutElementType::FooterImage:
        case LayoutElementType::Seal:
        case LayoutElementType::FormulaNumber: return true;
        default: return false;
    }
}

std::vector<LayoutRegion> layout_regions(const ostrel::ocr::LayoutDetectionOutput& output, std::uint32_t width,
                                         std::uint32_t height) {
    // Multiplied as floats because the product of two 32-bit sizes could wrap.
    const float page_area = static_cast<float>(width) * static_cast<float>(height);
    std::vector<LayoutRegion> regions;
    if (!output.elements.empty()) {
        RegionSteps steps(output.elements.front(), page_area, output.extended_rows);
        while (auto region = steps.next_layout_region()) regions.push_back(*region);
    }
    // Regions without an order share the highest value, so they sort after numbered ones and are
    // then compared by top edge. Full ties keep the detector's order because the sort is stable.
    static constexpr std::uint32_t absent = std::numeric_limits<std::uint32_t>::max();
    std::stable_sort(regions.begin(), regions.end(), [](const LayoutRegion& a, const LayoutRegion& b) {
        const std::uint32_t oa = a.order.value_or(absent), ob = b.order.value_or(absent);
        if (oa != ob) return oa < ob;
        return ostrel::ocr::total_order(a.y0, b.y0) < 0;
    });
    return regions;
}

std::expected<std::vector<LayoutRegion>, OcrEngineError> detect_page_layout(const LayoutEngine& engine,
                                                                            ostrel::ocr::SharedRgbImage picture) {
    if (!picture) picture = std::make_shared<const ostrel::ocr::RgbImage>();
    // Read before the picture is moved into the batch, which leaves the pointer null.
    const std::uint32_t width = picture->width, height = picture->height;
    std::vector<ostrel::ocr::SharedRgbImage> batch;
    batch.push_back(std::move(picture));
    auto output = ostrel::ocr::run_layout_detection(engine.predictor, std::move(batch));
    if (!output)
        return std::unexpected(
            OcrEngineError{OcrEngineError::Kind::Recognition, ostrel::ocr::format_ocr_error(output.error())});
    return layout_regions(*output, width, height);
}

std::expected<std::vector<LayoutRegion>, OcrEngineError> detect_page_layout(const LayoutEngine& engine,
                                                                            PageRaster raster) {
    return detect_page_layout(
        engine, std::make_shared<const ostrel::ocr::RgbImage>(raster.width, raster.height, std::move(raster.samples)));
}

}  // namespace velkora::ocr
