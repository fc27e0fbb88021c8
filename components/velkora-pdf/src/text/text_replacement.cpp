/*
 * Replaces words on a page by painting a cover over the old word and drawing the new text on top,
 * in a face from the given set. For each replacement the writer embeds the face, settles size and
 * baseline, squeezes or stretches the text towards the old width, and adds cover, text and lines
 * to one shared string. That string is appended to the page once, after every replacement has
 * succeeded. Positions are worked out in the word's own upright frame, whose matrix turns them
 * with the line, and a bounding box is returned for each word drawn.
 */
#include "velkora-pdf/text_replacement.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pdf/font_embedding.hpp"
#include "velkora-pdf/font_set.hpp"
#include "velkora-pdf/page_content.hpp"
#include "velkora-pdf/page_resources.hpp"
#include "velkora-pdf/word_rewrite.hpp"
#include "velkora-pdf/writer.hpp"

#include "text/unicode.hpp"
#include "write/content_numbers.hpp"

namespace velkora::pdf {
namespace {

using detail::write_numbers;

// In percent, as the Tz operator takes it: the limits of how far the new text is narrowed or
// widened to the old word's width.
constexpr double kMinScale = 60.0, kMaxScale = 120.0;
constexpr double kCoverRim = 0.08;        // of the word's height, round the FillBox cover
constexpr double kLineThickness = 0.06;   // of the size, underline and strike line
constexpr double kUnderlineDepth = 0.12;  // of the size, below the baseline
constexpr double kUsableSpan = 0.05;      // of an em, the least span a size is fitted to

// Letters that reach the cap height, besides every capital: the digits and the tall lower-case
// letters.
bool is_tall(char32_t c) {
    // Capitals are found through ICU's uppercase property, so this list needs only the digits and
    // lower-case letters.
    static constexpr std::u32string_view kTall = U"0123456789bdfhikltбвйфё";
    return u_isUUppercase(static_cast<UChar32>(c)) || kTall.find(c) != std::u32string_view::npos;
}

bool is_descending(char32_t c) {
    static constexpr std::u32string_view kDescending = U"(),;QgjpqyДЦЩдзруфцщ";
    return kDescending.find(c) != std::u32string_view::npos;
}

// At least 1, because the callers divide by it and a face may state 0.
double units_per_em(const FaceMetrics& metrics) { return std::max<double>(metrics.units_per_em, 1.0); }

// The x-height, or half the ascender when the face states none.
double x_height(const FaceMetrics& metrics) {
    if (metrics.x_height) return *metrics.x_height;
    // The clamp and the truncation keep the estimate a whole number in the 16-bit signed range: an
    // ascender of 1901 gives 950.
    return std::trunc(std::clamp(metrics.ascender * 0.5, -32768.0, 32767.0));
}

// The word's own frame: its bottom-left corner and its upright width and height, turned with
// the line.
struct WordFrame {
    // The first column pair (c, s) runs along the baseline and the second (-s, c) runs up from it;
    // e and f are the bottom-left corner. Points given in the frame as (x, y) reach the page
    // through it.
    Matrix matrix;  // [c s -s c P0x P0y]
    double width = 0.0;
    double height = 0.0;
    double c() const { return matrix.a; }
    double s() const { return matrix.b; }
};

// The content of one replacement: its cover, its text object and its lines.
class ReplacementWriter {
public:
    ReplacementWriter(PdfDocument& doc, std::uint64_t page_index, std::string& out)
        : doc_(doc), page_index_(page_index), out_(out) {}

    // Registers the font in the page's resources before writing the content that names it. The
    // cover goes out first, since later content paints over earlier, then the text, then the
    // lines. An error on the way leaves `out_` partly filled, and replace_text_on_page then never
    // appends it.
    std::expected<PdfRect, PdfError> write(const TextReplacement& r, const FontSet& set) {
        const FontFace* face = font_by_name(set, r.face);
        if (face == nullptr)
            return std::unexpected(PdfError::edit_failed(fmt::format("начертания «{}» нет в наборе", r.face)));
        VELKORA_TRY(const EmbeddedFont font, embed_font(doc_, *face));
        VELKORA_TRY_VOID(
            add_page_resource(doc_, page_index_, "Font", font.resource_name, PdfObject::make_reference(font.font)));
        const RotatedPlacement placement = rotated_placement(r.cover.box, r.cover.angle);
        const WordFrame frame{placement.matrix, placement.width, placement.height};
        // A stated size is used only together with a baseline and only above 0.1. Otherwise both
        // are derived from the old text, whose letters explain the height of the box; the new text
        // may have other letters. The baseline is measured up from the bottom of the frame.
        const FittedText fit = r.size && r.baseline && *r.size > 0.1
                                   ? FittedText{*r.size, *r.baseline}
                                   : fit_text_to_height(face->metrics, r.old_text, frame.height);
        VELKORA_TRY(const EncodedText text, encode_word_in_face(*face, r.new_text, fit.size, 1.0, 0.0));
        if (text.codes.empty()) return std::unexpected(PdfError::edit_failed(std::string(kNewWordEmpty)));
        // For a frame 60 wide, text of natural width 80 is set at 75 percent and fills it. Width
        // 150 would need 40 percent, is held at 60 and comes out 90 wide; width 30 is held at 120
        // percent and comes out 36 wide. Text of no width keeps 100, which avoids a division by
        // zero.
        const double scale = text.width > 0 ? std::clamp(frame.width / text.width * 100.0, kMinScale, kMaxScale)
                                            : 100.0;
        const double drawn_width = text.width * scale / 100.0;

        VELKORA_TRY_VOID(write_cover(r, frame, drawn_width));
        write_text_object(r, font.resource_name, fit, scale, frame, text.codes);
        write_lines(r, face->metrics, fit, frame, drawn_width);
        return drawn_box(frame, drawn_width);
    }

private:
    std::expected<void, PdfError> write_cover(const TextReplacement& r, const WordFrame& frame, double drawn_width) {
        // The overload is chosen by the type of the shape, so a new kind of cover does not compile
        // until it has an overload of its own.
        return std::visit([&](const auto& shape) { return write_cover(r, frame, drawn_width, shape); }, r.cover.shape);
    }
    std::expected<void, PdfError> write_cover(const TextReplacement& r, const WordFrame& frame, double drawn_width,
                                              const OverlayFillBox&) {
        const CoverMargins& margin = r.cover_margins;
        // Example without margins: a word 50 wide and 10 high gets a rim of 0.8. If the new text
        // is 60 wide, the cover runs from -0.8 to 60.8 along the line and from -0.8 to 10.8 across
        // it. Taking the greater width hides the old word and also backs the part of the new one
        // that runs past it.
        const double rim = kCoverRim * frame.height;
        write_filled_rect_ops(out_, r.cover.color, frame.matrix, -rim - margin.left, -rim - margin.bottom,
                              margin.left + std::max(frame.width + margin.right, drawn_width) + 2 * rim,
                              margin.bottom + frame.height + margin.top + 2 * rim);
        return {};
    }
    std::expected<void, PdfError> write_cover(const TextReplacement&, const WordFrame&, double, const OverlayNothing&) {
        return {};
    }
    // The rectangle is taken as given: it does not grow when the new text is wider than the old.
    std::expected<void, PdfError> write_cover(const TextReplacement& r, const WordFrame&, double,
                                              const OverlayFillRect& fill) {
        write_rotated_filled_rect_ops(out_, fill.rect, r.cover.angle, r.cover.color);
        return {};
    }
    std::expected<void, PdfError> write_cover(const TextReplacement& r, const WordFrame&, double,
                                              const OverlayPicture& picture) {
        VELKORA_TRY(const std::string name, next_patch_name(doc_, page_index_));
        // The image must be in the page's resources under this name before the operators that draw
        // it refer to it.
        VELKORA_TRY_VOID(add_image_xobject(doc_, page_index_, name, picture.image));
        write_rotated_xobject_ops(out_, picture.placement, picture.turn.value_or(r.cover.angle), name);
        return {};
    }

    void write_text_object(const TextReplacement& r, std::string_view font_name, const FittedText& fit, double scale,
                           const WordFrame& frame, const std::string& codes) {
        const double c = frame.c(), s = frame.s();
        // Moves the frame's corner up by the baseline along (-s, c). With a quarter turn, c = 0
        // and s = 1, the shift goes to the left and not upwards.
        const double baseline_x = frame.matrix.e - fit.baseline * s;
        const double baseline_y = frame.matrix.f + fit.baseline * c;
        out_ += "BT ";
        write_numbers(
            out_, {std::clamp(r.color.r, 0.0, 1.0), std::clamp(r.color.g, 0.0, 1.0), std::clamp(r.color.b, 0.0, 1.0)});
        // PDF text state outlasts the ET operator, so render mode, spacing and rise are reset
        // here; values left by earlier content would otherwise hide, spread or shift the new word.
        out_ += "rg 0 Tr 0 Tc 0 Tw 0 Ts ";
        write_name(font_name, out_);
        out_ += ' ';
        write_numbers(out_, {fit.size});
        out_ += "Tf ";
        write_numbers(out_, {scale});
        out_ += "Tz ";
        write_numbers(out_, {c, s, -s, c, baseline_x, baseline_y});
        out_ += "Tm ";
        write_object(PdfObject::make_string(codes), out_);
        out_ += " Tj ET\n";
    }

    void write_lines(const TextReplacement& r, const FaceMetrics& metrics, const FittedText& fit,
                     const WordFrame& frame, double drawn_width) {
        // With size 10, baseline 2 and an x-height of half an em, the thickness is 0.6. The
        // underline covers 0.2 to 0.8 above the frame's bottom; the strike line is centred at 2 +
        // 2.5 = 4.5 and covers 4.2 to 4.8.
        const double thickness = kLineThickness * fit.size;
        if (r.underline)
            write_filled_rect_ops(out_, r.color, frame.matrix, 0, fit.baseline - kUnderlineDepth * fit.size - thickness,
                                  drawn_width, thickness);
        if (r.strike)
            write_filled_rect_ops(
                out_, r.color, frame.matrix, 0,
                fit.baseline + 0.5 * (x_height(metrics) / units_per_em(metrics)) * fit.size - 0.5 * thickness,
                drawn_width, thickness);
    }

    // The upright box round the turned word: its centre plus half extents, with absolute values so
    // that any angle works. A word 40 by 10 at a quarter turn gives (e - 10, f) to (e, f + 40).
    // The cover's rim is not included.
    static PdfRect drawn_box(const WordFrame& frame, double drawn_width) {
        const double c = frame.c(), s = frame.s(), h = frame.height;
        const double qx = frame.matrix.e + drawn_width / 2 * c - h / 2 * s;
        const double qy = frame.matrix.f + drawn_width / 2 * s + h / 2 * c;
        const double ex = drawn_width / 2 * std::fabs(c) + h / 2 * std::fabs(s);
        const double ey = drawn_width / 2 * std::fabs(s) + h / 2 * std::fabs(c);
        return PdfRect{qx - ex, qy - ey, qx + ex, qy + ey};
    }

    PdfDocument& doc_;
    std::uint64_t page_index_;
    std::string& out_;
};

}  // namespace

// Finds the size at which letters like those of the old text fill the height. With 1000 units per
// em, x-height 500 and descender -200, "gap" spans 0.7 em: a height of 14 gives size 20 and a
// baseline 4 above the bottom.
FittedText fit_text_to_height(const FaceMetrics& metrics, std::string_view old_text, double height) {
    bool tall = false, descending = false;
    for (std::size_t pos = 0; pos < old_text.size();) {
        // The call moves `pos` on to the next character; the loop has no other step.
        const char32_t c = detail::next_code_point(old_text, pos);
        tall = tall || is_tall(c);
        descending = descending || is_descending(c);
    }
    const double u = units_per_em(metrics);
    const double cap = metrics.cap_height ? *metrics.cap_height : metrics.ascender;
    const double top = tall ? cap : x_height(metrics);
    const double bottom = descending ? metrics.descender : 0.0;
    const double ratio = top / u - bottom / u;
    // A span near zero or below, as from a face with empty metrics, would give a huge or negative
    // size, so the fixed proportions at the end are used instead.
    if (ratio > kUsableSpan) {
        const double size = height / ratio;
        return {size, -(bottom / u) * size};
    }
    return {height, 0.2 * height};
}

std::expected<std::vector<PdfRect>, PdfError> replace_text_on_page(PdfDocument& doc, std::uint64_t page_index,
                                                                   const std::vector<TextReplacement>& replacements,
                                                                   const FontSet& set) {
    std::vector<PdfRect> boxes;
    if (replacements.empty()) return boxes;
    std::string content;
    // The writer keeps a reference to `content`, so each write adds to the same string, and later
    // replacements paint over earlier ones where they overlap.
    ReplacementWriter writer(doc, page_index, content);
    for (const TextReplacement& replacement : replacements) {
        VELKORA_TRY(const PdfRect box, writer.write(replacement, set));
        boxes.push_back(box);
    }
    // The only change to the page's content. If a replacement fails, the content stays as it was,
    // while fonts and images registered before that are not taken back here.
    VELKORA_TRY_VOID(append_page_content(doc, page_index, content));
    return boxes;
}

}  // namespace velkora::pdf
