#pragma once
// ASCII case folding for font names, which are compared with ASCII words only.

#include <string>
#include <string_view>

namespace velkora::pdf::detail {

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace velkora::pdf::detail
