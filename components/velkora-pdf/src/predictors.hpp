#pragma once
// Undoing the predictors of FlateDecode: TIFF predictor 2 and the PNG row filters.

#include <cstdint>
#include <expected>
#include <string>

#include "velkora-pdf/error.hpp"

namespace velkora::pdf::detail {

struct PredictorParams {
    std::int64_t predictor = 1;  // 1 or less: none; 2: TIFF; anything above: PNG row filters
    std::uint64_t colors = 1;
    std::uint64_t bits_per_component = 8;
    std::uint64_t columns = 1;
};

// The data with its predictor undone. Errors: StreamDecode for a TIFF predictor with other than
// 8 bits per component, and for a PNG row filter above 4.
std::expected<std::string, PdfError> undo_predictor(std::string data, const PredictorParams& params);

}  // namespace velkora::pdf::detail
