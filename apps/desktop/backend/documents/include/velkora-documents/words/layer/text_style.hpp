#pragma once
// The style argument of a word correction: how a word printed over a scan should look. A word
// of a digital page keeps its own look, so there only the text and the face count.

#include <expected>
#include <optional>
#include <string>

#include "velkora-json/json_text.hpp"

namespace velkora {

struct TextStyle {
    std::optional<std::string> face;   // used instead of the command's face when present
    std::optional<double> size;        // font size in PDF units
    std::optional<std::string> color;  // "#rrggbb"
    bool underline = false;
    bool strike = false;

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// Reads a style written as an object (keys face, size, color, underline, strike; others are
// ignored) or as an array of at most five elements in that order. Missing keys, missing trailing
// elements and nulls count as none or false. Error: a Shape error whose text is the English
// description of the mismatch, for the argument error.
std::expected<TextStyle, JsonError> read_text_style(const Json& value);

}  // namespace velkora
