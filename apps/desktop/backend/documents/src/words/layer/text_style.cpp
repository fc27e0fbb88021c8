/*
 * Reads a text style from JSON, given either as an array in kStyleKeys order or as an object with
 * those names. Both forms go through set_member, which checks the type of one value and stores it.
 * The first value of a wrong type ends the reading with a Shape error, and a member left out keeps
 * its TextStyle default.
 */
#include "velkora-documents/words/layer/text_style.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace velkora {
namespace {

std::unexpected<JsonError> shape_error(std::string text) {
    return std::unexpected<JsonError>(JsonError{JsonErrorKind::Shape, std::move(text)});
}

// The order is part of the format: array elements are matched by position, and the cases of
// set_member use these indexes.
constexpr std::array<std::string_view, 5> kStyleKeys = {"face", "size", "color", "underline", "strike"};

std::unexpected<JsonError> mismatch(std::string_view key, const Json& value, std::string_view expected) {
    return shape_error(fmt::format("invalid type for `{}`: {}, expected {}", key, describe_json(value), expected));
}

// Sets member `index` (in kStyleKeys order) from `value`; null leaves the default.
std::expected<void, JsonError> set_member(TextStyle& style, std::size_t index, const Json& value) {
    if (value.is_null()) return {};
    const std::string_view key = kStyleKeys[index];
    switch (index) {
        case 0:
        case 2:
            if (!value.is_string()) return mismatch(key, value, "a string");
            (index == 0 ? style.face : style.color) = value.get<std::string>();
            return {};
        case 1:
            if (!value.is_number()) return mismatch(key, value, "f64");
            style.size = value.get<double>();
            return {};
        // Indexes 3 and 4, underline and strike: both callers stay below kStyleKeys.size(), so no
        // higher index arrives.
        default:
            if (!value.is_boolean()) return mismatch(key, value, "a boolean");
            (index == 3 ? style.underline : style.strike) = value.get<bool>();
            return {};
    }
}

}  // namespace

std::expected<TextStyle, JsonError> read_text_style(const Json& value) {
    TextStyle style;
    if (value.is_array()) {
        // A shorter array is accepted: with two elements, face and size are read and the other
        // three members keep their defaults.
        if (value.size() > kStyleKeys.size())
            return shape_error(fmt::format("invalid length {}, expected a style of at most {} elements", value.size(),
                                           kStyleKeys.size()));
        for (std::size_t i = 0; i < value.size(); ++i)
            if (auto set = set_member(style, i, value[i]); !set)
                return std::unexpected<JsonError>(std::move(set.error()));
        return style;
    }
    if (!value.is_object())
        return shape_error(fmt::format("invalid type: {}, expected a map or a sequence", describe_json(value)));
    // The known names are looked up in the object, so a member under another name is ignored
    // rather than refused.
    for (std::size_t i = 0; i < kStyleKeys.size(); ++i) {
        const auto found = value.find(kStyleKeys[i]);
        if (found == value.end()) continue;
        if (auto set = set_member(style, i, *found); !set) return std::unexpected<JsonError>(std::move(set.error()));
    }
    return style;
}

}  // namespace velkora
