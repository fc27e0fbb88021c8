/*
 * Writes floats and shapes as text. A finite float gets the fewest digits that read back to the
 * same value, without an exponent; a shape becomes a bracketed list.
 */
#include "ostrel-ocr-core/utils/numeric.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

namespace ostrel::ocr {

std::string format_f32(float value) {
    // Handled first because the steps below rely on finding an 'e', which neither NaN nor infinity
    // has.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The shortest round-trip digits come in scientific form ("-1.5e+20"); they are then written
    // out in fixed notation, padded with zeros.
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc{}) return fmt::format("{}", value);
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string out;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view exp_text = text.substr(e + 1);
    // from_chars accepts a minus sign but not a plus sign.
    if (exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    // The decimal point falls after digit number exponent + 1.
    const int point = exponent + 1;
    // For 1.5e-03 the point is -2, so two zeros go before the digits: "0.0015".
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        // For 1.5e+20 the point is 21 with two digits, so 19 zeros follow; whole numbers get no
        // ".0".
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        // For 1.25e+01 the point is 2, which splits "125" into "12.5".
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

std::string format_shape(std::span<const std::size_t> dims) { return fmt::format("[{}]", fmt::join(dims, ", ")); }

std::string format_shape(std::span<const std::int64_t> dims) { return fmt::format("[{}]", fmt::join(dims, ", ")); }

}  // namespace ostrel::ocr
