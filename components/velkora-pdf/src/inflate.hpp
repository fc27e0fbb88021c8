#pragma once
// zlib decompression with the output cap as a parameter, so that the cap can be tested without
// producing 256 MiB.

#include <cstddef>
#include <expected>
#include <string_view>

#include "velkora-pdf/filters.hpp"

namespace velkora::pdf::detail {

std::expected<DecodedBytes, PdfError> inflate_zlib_capped(std::string_view data,
                                                          std::size_t max_output);

}  // namespace velkora::pdf::detail
