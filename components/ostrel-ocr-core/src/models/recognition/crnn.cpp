/*
 * Recognises text in a batch of line pictures. The pictures are normalised in parallel into one
 * tensor of a shared width, the session runs on it, and its output is reduced to arg-max data that
 * the CTC decoder turns into texts and scores. The reduction is passed to the session call as a
 * callback, because it reads the output in place; decoding needs only the reduced result. A
 * failure in preprocessing or in the forward pass ends the batch with an error.
 */
#include "ostrel-ocr-core/models/recognition/crnn.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "ostrel-ocr-core/processors/normalization.hpp"
#include "ostrel-ocr-core/processors/output_extraction.hpp"
#include "ostrel-ocr-core/utils/diagnostics.hpp"
#include "ostrel-ocr-core/utils/numeric.hpp"
#include "velkora-expected/try.hpp"

namespace ostrel::ocr {
namespace {

// One width serves the whole batch, taken from the widest aspect ratio and starting at the base
// ratio. With input height 32 and base width 320 the ratio starts at 10; a 600x40 picture raises
// it to 15, giving 480 unless max_width is smaller. Zero heights count as 1 to avoid dividing by
// zero.
std::size_t batch_width(const CrnnRecognizer& recognizer, std::span<const SharedImage> images) {
    const auto height = static_cast<float>(recognizer.input_height);
    float ratio = static_cast<float>(recognizer.base_width) /
                  static_cast<float>(std::max<std::size_t>(recognizer.input_height, 1));
    for (const SharedImage& image : images) {
        const float r = static_cast<float>(image->width) /
                        static_cast<float>(std::max<std::uint32_t>(image->height, 1));
        if (r > ratio) ratio = r;
    }
    return std::min(recognizer.max_width, saturating_cast<std::size_t>(std::floor(height * ratio)));
}

std::expected<CtcArgmax, OcrError> argmax_of(const FirstOutputView& output) {
    if (output.shape.size() != 3)
        return std::unexpected(OcrError::invalid_input(
            fmt::format("CRNN: expected 3D output (batch, time, vocab), got shape {}", format_shape(output.shape))));
    Dims dims;
    // A negative dimension becomes 0 instead of wrapping to a huge unsigned size; the element
    // count is then 0 and matches only empty data.
    for (std::int64_t d : output.shape) dims.push_back(d < 0 ? 0 : static_cast<std::size_t>(d));
    auto count = element_count(dims);
    // The view built below trusts these dimensions, so their product must equal the number of
    // floats present.
    if (!count || *count != output.data.size())
        return std::unexpected(OcrError::invalid_input(
            fmt::format("CRNN: failed to view output as 3D array: {}",
                        count ? ShapeError(ShapeErrorKind::OutOfBounds).display() : count.error().display())));
    // An output with no elements is a valid, empty result, not an error.
    if (*count == 0) return CtcArgmax{};
    const auto steps = static_cast<std::ptrdiff_t>(dims[1]), classes = static_cast<std::ptrdiff_t>(dims[2]);
    // Row-major strides counted in elements: a shape of 2 x 40 x 97 gives 3880, 97 and 1.
    return ctc_argmax(ArrayView(output.data.data(), dims, {steps * classes, classes, 1}));
}

}  // namespace

std::expected<Array, OcrError> crnn_preprocess(const CrnnRecognizer& recognizer, std::span<const SharedImage> images) {
    const std::size_t height = recognizer.input_height;
    const std::size_t width = batch_width(recognizer, images);
    const std::size_t block = 3 * height * width;
    // Picture i owns the floats from i * block up to (i + 1) * block, so the parallel tasks write
    // disjoint parts and need no lock. At 32 by 320 a block is 30720 floats.
    std::vector<float> values(images.size() * block, 0.0f);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, images.size()), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
                normalize_chunk_leaf(*images[i], std::span(values).subspan(i * block, block),
                                     static_cast<std::uint32_t>(height), static_cast<std::uint32_t>(width));
        });
    auto tensor = check_array4_shape({images.size(), 3, height, width}, std::move(values));
    if (!tensor) return std::unexpected(tensor_creation_error("Failed to create CRNN input tensor", tensor.error()));
    return std::move(*tensor);
}

std::expected<TextRecognitionOutput, OcrError> crnn_recognize_batch(const CrnnRecognizer& recognizer,
                                                                    std::span<const SharedImage> images,
                                                                    bool return_word_box) {
    emit_diagnostic(DiagnosticLevel::Debug, fmt::format("CRNN forward: {} images", images.size()));
    // The first picture may be read only when there is one; an empty span has no element 0.
    if (!images.empty())
        emit_diagnostic(DiagnosticLevel::Debug,
                        fmt::format("First image size: {}x{}", images[0]->width, images[0]->height));
    VELKORA_TRY(auto tensor, crnn_preprocess(recognizer, images));
    emit_diagnostic(DiagnosticLevel::Debug,
                    fmt::format("CRNN preprocess output shape: {}", format_shape(tensor.shape())));
    // The arg-max reads the output in place while the session is locked; decoding runs after.
    VELKORA_TRY(auto argmax, run_ort_with_first_output<CtcArgmax>(recognizer.session, tensor.view(), argmax_of));
    TextRecognitionOutput output;
    // Positions, columns and sequence lengths are filled only on this path; otherwise they keep
    // their default state.
    if (return_word_box) {
        CtcDecodedWithPositions decoded = ctc_decode_batch_with_positions(recognizer.decoder, argmax);
        output = {std::move(decoded.texts), std::move(decoded.scores), std::move(decoded.positions),
                  std::move(decoded.columns), std::move(decoded.sequence_lengths)};
    } else {
        CtcDecoded decoded = ctc_decode_batch(recognizer.decoder, argmax);
        output.texts = std::move(decoded.texts);
        output.scores = std::move(decoded.scores);
    }
    // Limits the logged preview so that the end iterator stays inside the list when fewer than
    // three texts exist.
    const std::size_t shown = std::min<std::size_t>(3, output.texts.size());
    emit_diagnostic(DiagnosticLevel::Debug,
                    fmt::format("CRNN postprocess: {} texts, first 3: {}", output.texts.size(),
                                std::vector<std::string>(output.texts.begin(),
                                                         output.texts.begin() + static_cast<std::ptrdiff_t>(shown))));
    return output;
}

}  // namespace ostrel::ocr
