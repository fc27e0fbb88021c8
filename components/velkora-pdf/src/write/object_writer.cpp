#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "velkora-pdf/writer.hpp"

namespace velkora::pdf {

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// Below 1e15 a double still tells every integer apart, so a whole value is written as one.
constexpr double kIntegerFormLimit = 1e15;
// Values this small in magnitude (and not zero) keep more decimals than the usual four.
constexpr double kSmallRealLimit = 0.01;
constexpr int kRealDecimals = 4;
constexpr int kSmallRealDecimals = 10;
// Fractions held in objects (magnitude below 1) keep up to ten decimals too: they are the scale
// factors of font and form matrices, which a document rewritten whole must not change. Four
// decimals turned a /FontMatrix of 0.010038 into 0.01 and moved the text of its font.
constexpr double kObjectFractionLimit = 1.0;

// Room for the fixed form of the largest double (309 integer digits) with its decimals.
constexpr std::size_t kRealBufferSize = 400;

// Bytes that a name must escape: the delimiters and '#' itself, besides whitespace, controls and
// bytes outside printable ASCII.
bool name_byte_needs_escape(unsigned char byte) {
    if (byte <= 32 || byte >= 127) return true;
    switch (byte) {
        case '#':
        case '%':
        case '(':
        case ')':
        case '/':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}': return true;
        default: return false;
    }
}

void write_integer(std::int64_t value, std::string& out) {
    std::array<char, std::numeric_limits<std::int64_t>::digits10 + 3> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

void append_hex_byte(unsigned char byte, std::string& out) {
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0x0F]);
}

void write_hex_string(std::string_view bytes, std::string& out) {
    out.reserve(out.size() + 2 * bytes.size() + 2);
    out.push_back('<');
    for (const char c : bytes) append_hex_byte(static_cast<unsigned char>(c), out);
    out.push_back('>');
}

// Fixed notation with `decimals` digits after the point, then the zeros at the end of the
// fraction and a point left without digits removed. The sign stays even when the digits round
// to zero ("-0").
void write_fixed_trimmed(double value, int decimals, std::string& out) {
    std::array<char, kRealBufferSize> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                         decimals);
    if (ec != std::errc{}) {  // cannot happen with this buffer; keep the output valid anyway
        out.push_back('0');
        return;
    }
    std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    if (text.find('.') != std::string_view::npos) {
        while (text.back() == '0') text.remove_suffix(1);
        if (text.back() == '.') text.remove_suffix(1);
    }
    out.append(text);
}

void write_array(const PdfArray& items, std::string& out) {
    out.push_back('[');
    bool first = true;
    for (const PdfObject& item : items) {
        if (!first) out.push_back(' ');
        first = false;
        write_object(item, out);
    }
    out.push_back(']');
}

void write_stream(const PdfStream& stream, std::string& out) {
    write_stream_head(stream.dict, stream.data.size(), out);
    out.append(stream.data);
    out.append(kStreamTail);
}

void write_reference(ObjectId id, std::string& out) {
    write_integer(id.number, out);
    out.push_back(' ');
    write_integer(id.generation, out);
    out.append(" R");
}

}  // namespace

void write_stream_head(const PdfDictionary& dict, std::uint64_t length, std::string& out) {
    // The stored bytes decide /Length; the stream itself keeps whatever it had.
    PdfDictionary written = dict;
    written.insert("Length", PdfObject::make_integer(static_cast<std::int64_t>(length)));
    write_dictionary(written, out);
    out.append("\nstream\n");
}

void write_real(double value, std::string& out) {
    if (!std::isfinite(value)) {
        out.push_back('0');
        return;
    }
    const double magnitude = std::fabs(value);
    if (magnitude < kIntegerFormLimit && value == std::trunc(value)) {
        write_integer(static_cast<std::int64_t>(value), out);
        return;
    }
    const bool small = magnitude < kSmallRealLimit;
    write_fixed_trimmed(value, small ? kSmallRealDecimals : kRealDecimals, out);
}

void write_name(std::string_view name, std::string& out) {
    out.push_back('/');
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (name_byte_needs_escape(byte)) {
            out.push_back('#');
            append_hex_byte(byte, out);
        } else {
            out.push_back(c);
        }
    }
}

void write_dictionary(const PdfDictionary& dict, std::string& out) {
    out.append("<<");
    for (const auto& entry : dict) {
        write_name(entry.key(), out);
        out.push_back(' ');
        write_object(entry.value, out);
    }
    out.append(">>");
}

void write_object(const PdfObject& value, std::string& out) {
    if (value.is_null()) {
        out.append("null");
    } else if (const bool* boolean = value.boolean()) {
        out.append(*boolean ? "true" : "false");
    } else if (const std::int64_t* integer = value.integer()) {
        write_integer(*integer, out);
    } else if (const double* real = value.real()) {
        if (std::isfinite(*real) && *real != 0.0 && std::fabs(*real) < kObjectFractionLimit)
            write_fixed_trimmed(*real, kSmallRealDecimals, out);
        else write_real(*real, out);
    } else if (const std::string* bytes = value.string()) {
        write_hex_string(*bytes, out);
    } else if (const std::string* name = value.name()) {
        write_name(*name, out);
    } else if (const PdfArray* items = value.array()) {
        write_array(*items, out);
    } else if (const PdfDictionary* dict = value.dictionary()) {
        write_dictionary(*dict, out);
    } else if (const PdfStream* stream = value.stream()) {
        write_stream(*stream, out);
    } else if (const ObjectId* id = value.reference()) {
        write_reference(*id, out);
    }
}

}  // namespace velkora::pdf
