/*
 * Corrects distorted document pictures by running the UVDoc model in three steps: preprocess,
 * forward and postprocess. Preprocessing yields a pair: the first part feeds the model, and the
 * second is handed to postprocessing along with the model output. The first step to fail ends the
 * run.
 */
#include "ostrel-ocr-core/domain/adapters/uvdoc_rectifier_adapter.hpp"

#include <fmt/format.h>

namespace ostrel::ocr {

UVDocRectifierAdapter::UVDocRectifierAdapter(UVDocModel model)
    : model_(std::move(model)),
      info_("uvdoc_rectifier", TaskType::DocumentRectification, "Corrects geometric distortions in document images") {}

std::expected<std::vector<RgbImage>, OcrError> UVDocRectifierAdapter::rectify(std::vector<SharedImage> images) const {
    const std::size_t count = images.size();
    // Gives a failure in any of the three steps the same wrapping, with the batch size captured by
    // value and the step's own error kept as the cause.
    auto fail = [count](OcrError inner) {
        return std::unexpected(wrap_adapter_error(
            "UVDocRectifierAdapter", fmt::format("model forward (batch_size={})", count), std::move(inner)));
    };
    auto prepared = uvdoc_preprocess(model_, images);
    if (!prepared) return fail(std::move(prepared.error()));
    auto output = uvdoc_forward(model_, prepared->first);
    if (!output) return fail(std::move(output.error()));
    auto pictures = uvdoc_postprocess(model_, *output, prepared->second);
    if (!pictures) return fail(std::move(pictures.error()));
    return std::move(*pictures);
}

std::expected<std::vector<RgbImage>, OcrError> run_uvdoc_rectifier(const UVDocRectifierAdapter& adapter,
                                                                   std::vector<SharedImage> images) {
    return adapter.rectify(std::move(images));
}

}  // namespace ostrel::ocr
