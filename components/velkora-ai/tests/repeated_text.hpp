#pragma once
// A text made of one piece said many times: std::string(n, c) for pieces of several bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace velkora::ai::testing {

inline std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace velkora::ai::testing
