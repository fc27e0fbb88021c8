#include "velkora-pdf/text_layer.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "text/text_layer_font.hpp"
#include "text/unicode.hpp"
#include "velkora-pdf/page_content.hpp"
#include "velkora-pdf/page_overlay.hpp"
#include "velkora-pdf/page_resources.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/try.hpp"
#include "velkora-pdf/writer.hpp"
#include "write/content_numbers.hpp"

namespace velkora::pdf {
namespace {

using detail::write_numbers;

constexpr std::string_view kFontResourceName = "VelkoraOCR";
// Every character of the font is 500 thousandths of the text size wide (its /DW).
constexpr double kCharacterWidth = 0.5;
// Where the baseline lies below the centre of the word's box, in word heights.
constexpr double kBaselineBelowCentre = 0.3;

// The text as big-endian UTF-16 units, one per character; U+FFFD for a character beyond the
// Basic Multilingual Plane, which a single two-byte code cannot carry.
std::string two_byte_codes(std::string_view text) {
    std::string codes;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = detail::next_code_point(text, pos);
        if (c > 0xFFFF) c = detail::kReplacementCharacter;
        codes.push_back(static_cast<char>(c >> 8));
        codes.push_back(static_cast<char>(c & 0xFF));
    }
    return codes;
}

// "/VelkoraOCR size Tf scale Tz c s -s c e f Tm <codes> Tj\n" for one word.
void write_word(std::string& out, const TextLayerWord& word) {
    const std::string codes = two_byte_codes(word.text);
    const std::size_t count = codes.size() / 2;
    const RotatedPlacement placement =
        rotated_placement(PdfRect{word.x0, word.y0, word.x1, word.y1}, word.angle);
    const double c = placement.matrix.a, s = placement.matrix.b;
    const double width = placement.width, height = placement.height;
    const double size = std::max(height, 1.0);
    const double natural_width = kCharacterWidth * size * static_cast<double>(count);
    const double scale = natural_width > 0 ? width / natural_width * 100 : 100;
    const double cx = (word.x0 + word.x1) / 2, cy = (word.y0 + word.y1) / 2;
    const double e = cx - 0.5 * width * c + kBaselineBelowCentre * height * s;
    const double f = cy - 0.5 * width * s - kBaselineBelowCentre * height * c;

    write_name(kFontResourceName, out);
    out += ' ';
    write_real(size, out);
    out += " Tf ";
    write_real(scale, out);
    out += " Tz ";
    write_numbers(out, {c, s, -s, c, e, f});
    out += "Tm ";
    write_object(PdfObject::make_string(codes), out);
    out += " Tj\n";
}

}  // namespace

std::expected<void, PdfError> add_text_layer(PdfDocument& doc, std::uint64_t page_index,
                                             const std::vector<TextLayerWord>& words) {
    if (words.empty()) return {};
    VELKORA_TRY_VOID(page_entry(doc, page_index));
    VELKORA_TRY(const ObjectId font, detail::text_layer_font(doc));

    std::string content = "BT 3 Tr 0 Tc 0 Tw 0 Ts 0 TL 100 Tz\n";
    for (const TextLayerWord& word : words)
        if (!word.text.empty()) write_word(content, word);
    content += "ET\n";

    VELKORA_TRY_VOID(append_page_content(doc, page_index, content));
    return add_page_resource(doc, page_index, "Font", kFontResourceName, PdfObject::make_reference(font));
}

}  // namespace velkora::pdf
