#pragma once
// zlib decompression with the output cap as a parameter, so that the cap can be tested without
// producing 256 MiB.

#include <cstddef>
#include <expected>
#include <string_view>

#include "velkora-pdf/filters.hpp"

namespace velkora::pdf::detail {

// `reserve`, when not 0, is the output's room made at once (at most `max_output`), so that the
// output grows without being copied; what is left of it unused is given back at the end.
std::expected<DecodedBytes, PdfError> inflate_zlib_capped(std::string_view data, std::size_t max_output,
                                                          std::size_t reserve = 0);

}  // namespace velkora::pdf::detail
