/*
 * Prepares pictures for a rectification model, runs it, and turns its output back into pictures of
 * the original sizes. Preprocessing returns the source sizes beside the tensor; the caller must
 * hand them to postprocessing in the same order, because pictures and sizes are matched by index.
 */
#include "ostrel-ocr-core/models/rectification/uvdoc.hpp"

#include <fmt/format.h>

#include "ostrel-ocr-core/processors/output_extraction.hpp"
#include "ostrel-ocr-core/processors/uvdoc_postprocess.hpp"
#include "ostrel-ocr-core/utils/numeric.hpp"
#include "ostrel-ocr-core/utils/resample.hpp"
#include "velkora-expected/try.hpp"

#include "models/forward.hpp"

namespace ostrel::ocr {

std::expected<std::pair<Array, SourceSizes>, OcrError> uvdoc_preprocess(const UVDocModel& model,
                                                                        std::span<const SharedImage> images) {
    const std::uint32_t height = model.input_shape[1], width = model.input_shape[2];
    SourceSizes sizes;
    std::vector<RgbImage> resized;  // only the pictures that need it
    std::vector<const RgbImage*> batch;
    // The batch holds pointers into this vector, so it must never reallocate. At most one picture
    // is added per input, which this capacity covers.
    resized.reserve(images.size());
    for (const SharedImage& image : images) {
        sizes.emplace_back(image->width, image->height);
        // A zero model height or width means no fixed size, so the picture goes in as it is.
        // Unresized pictures are borrowed, not copied.
        if (height == 0 || width == 0 || (image->width == width && image->height == height)) {
            batch.push_back(image.get());
        } else {
            resized.push_back(resize(*image, width, height, FilterType::Triangle));
            batch.push_back(&resized.back());
        }
    }
    VELKORA_TRY(auto tensor, normalize_batch_nchw(model.normalize, std::span<const RgbImage* const>(batch)));
    return std::pair{std::move(tensor), std::move(sizes)};
}

std::expected<Array, OcrError> uvdoc_forward(const UVDocModel& model, const Array& input) {
    VELKORA_TRY(auto output, forward_first_output(model.session, input, "UVDoc"));
    auto planes = extract_f32_output_4d(std::move(output));
    if (!planes) return std::unexpected(output_rank_error("UVDoc", 4, std::move(planes.error())));
    return std::move(*planes);
}

std::expected<std::vector<RgbImage>, OcrError> uvdoc_postprocess(const UVDocModel& model, const Array& output,
                                                                 const SourceSizes& sizes) {
    auto pictures = uvdoc_output_to_image(output.view(), model.output_scale);
    if (!pictures)
        return std::unexpected(OcrError::config(
            fmt::format("Failed to postprocess rectification output: {}", format_ocr_error(pictures.error()))));
    // Must come before the loop, which indexes sizes by picture number.
    if (pictures->size() != sizes.size())
        return std::unexpected(OcrError::invalid_input(fmt::format(
            "Mismatched rectification batch sizes: predictions={}, originals={}", pictures->size(), sizes.size())));
    for (std::size_t i = 0; i < pictures->size(); ++i) {
        const auto [width, height] = sizes[i];
        RgbImage& picture = (*pictures)[i];
        // A source size with a zero side leaves the picture as the model produced it, and an equal
        // size avoids a needless resampling.
        if (width != 0 && height != 0 && (picture.width != width || picture.height != height))
            picture = resize(picture, width, height, FilterType::Triangle);
    }
    return std::move(*pictures);
}

}  // namespace ostrel::ocr
