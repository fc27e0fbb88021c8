/*
 * Turns the JSON of a scan request into ScanParams, or into a Shape error that names what did not
 * fit. read_scan_params checks for an object, then reads the text fields and the resolution, and
 * stops at the first misfit. Only presence, type and the 32-bit range are checked here, not
 * whether the scanner exists or offers the values.
 */
#include "velkora-work/scanning/scan_params.hpp"

#include <limits>

#include <fmt/format.h>

namespace velkora::scanning {
namespace {

std::unexpected<JsonError> shape(std::string text) {
    return std::unexpected<JsonError>(JsonError{JsonErrorKind::Shape, std::move(text)});
}

// An empty string passes; for source and mode it means that no choice is sent to scanimage. A null
// is refused as a wrong type.
std::expected<std::string, JsonError> text_field(const Json& object, std::string_view key) {
    if (!object.contains(key)) return shape(fmt::format("missing field `{}`", key));
    const Json& field = object.at(key);
    if (!field.is_string()) return shape(fmt::format("invalid type: {}, expected a string", describe_json(field)));
    return field.get<std::string>();
}

std::expected<std::uint32_t, JsonError> resolution_field(const Json& object) {
    if (!object.contains("resolution")) return shape("missing field `resolution`");
    const Json& field = object.at("resolution");
    const auto number = json_unsigned(field);
    if (!number) {
        // An integer that is not unsigned is reported by its value, so -5 gives "integer `-5`",
        // while a string or a fraction is reported by its type.
        if (field.is_number_integer())
            return shape(fmt::format("invalid value: integer `{}`, expected u32", field.get<std::int64_t>()));
        return shape(fmt::format("invalid type: {}, expected u32", describe_json(field)));
    }
    // Without this test the cast below would turn 4294967296 into 0.
    if (*number > std::numeric_limits<std::uint32_t>::max())
        return shape(fmt::format("invalid value: integer `{}`, expected u32", *number));
    return static_cast<std::uint32_t>(*number);
}

}  // namespace

std::expected<ScanParams, JsonError> read_scan_params(const Json& value) {
    if (!value.is_object())
        return shape(fmt::format("invalid type: {}, expected struct ScanParams", describe_json(value)));
    ScanParams params;
    // The order decides which error is reported when several fields are wrong.
    for (auto [key, field] :
         {std::pair{"device", &params.device}, std::pair{"source", &params.source}, std::pair{"mode", &params.mode}}) {
        auto text = text_field(value, key);
        if (!text) return std::unexpected<JsonError>(std::move(text.error()));
        *field = std::move(*text);
    }
    auto resolution = resolution_field(value);
    if (!resolution) return std::unexpected<JsonError>(std::move(resolution.error()));
    params.resolution = *resolution;
    return params;
}

}  // namespace velkora::scanning
