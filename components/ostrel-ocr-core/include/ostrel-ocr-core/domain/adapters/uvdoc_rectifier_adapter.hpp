/*
 * Puts an owned UVDoc model behind the rectification stage interface, turning shared read-only
 * pages into newly owned pictures.
 */
#pragma once
// The document rectification stage: the UVDoc model, every rectified page at its input's size.

#include <expected>
#include <vector>

#include "ostrel-ocr-core/core/config.hpp"
#include "ostrel-ocr-core/domain/adapters/stages.hpp"
#include "ostrel-ocr-core/models/rectification/uvdoc.hpp"

namespace ostrel::ocr {

class UVDocRectifierAdapter final : public RectificationStage {
public:
    explicit UVDocRectifierAdapter(UVDocModel model);

    const AdapterInfo& info() const { return info_; }
    // One error stands for the whole batch, with no partial list beside it. Passing a copied list
    // shares the pixels; moving it also hands over the references.
    std::expected<std::vector<RgbImage>, OcrError> rectify(std::vector<SharedImage> images) const override;

private:
    UVDocModel model_;
    AdapterInfo info_;
};

std::expected<std::vector<RgbImage>, OcrError> run_uvdoc_rectifier(const UVDocRectifierAdapter& adapter,
                                                                   std::vector<SharedImage> images);

}  // namespace ostrel::ocr
