#include "velkora-pdf/text_layer.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/page_content.hpp"
#include "velkora-pdf/page_overlay.hpp"
#include "velkora-pdf/page_resources.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/writer.hpp"

#include "text/text_layer_font.hpp"
#include "text/text_layer_order.hpp"
#include "text/unicode.hpp"
#include "write/content_numbers.hpp"

namespace velkora::pdf {
namespace {

using detail::write_numbers;

constexpr std::string_view kFontResourceName = "VelkoraOCR";
// Every character of the font is 500 thousandths of the text size wide (its /DW).
constexpr double kCharacterWidth = 0.5;
constexpr double kBaselineBelowCentre = kTextLayerBaselineBelowCentre;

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

// Lines within this many degrees of a right angle are set along that right angle.
constexpr double kLevelWithin = 10.0;
// The least gap between two words of a line, and how far a word's centre may lie off the line
// through them, in text sizes.
constexpr double kWordGap = 0.2;
constexpr double kCentreSpread = 0.05;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// The right angle nearest to `angle` when it lies within kLevelWithin of it, else `angle`.
double run_direction(double angle) {
    const double right = std::round(angle / 90.0) * 90.0;
    return std::fabs(angle - right) <= kLevelWithin ? right : angle;
}

double upper_median(std::vector<double> values) {
    std::ranges::sort(values, [](double a, double b) { return std::strong_order(a, b) < 0; });
    return values[values.size() / 2];
}

// One word in the frame of its line's run: u along the run, v across it (upwards).
struct RunWord {
    std::string codes;
    double start = 0.0;   // u of its left end
    double length = 0.0;  // along u
    double centre_v = 0.0;
};

// A line as one run of text in that frame, in one size: each word level in it, centred across
// it on its box, but never further than kCentreSpread × size from the line through the words'
// centres, so that the words of the line stay on one line for other programs.
struct Run {
    double c = 1.0, s = 0.0;  // the run's direction in user space
    double height = 0.0;      // the upper median of the words' heights
    double size = 1.0;        // the text size: max(height, 1)
    double centre_v = 0.0;    // the line through the words' centres at the middle of the run
    std::vector<RunWord> words;

    double baseline(const RunWord& word) const { return word.centre_v - kBaselineBelowCentre * height; }
};

// The line through the words' centres at the tilt of the line against the run (its offset the
// upper median of theirs), turned level about the middle of the run, and each word's centre,
// turned with it, brought within kCentreSpread × size of it. Words that followed the tilt would
// stand at different heights along the line, and other programs take the parts of a line that
// lie half a text size apart for different lines, ordered by their height, so that the halves of
// a tilted line change places; level, each word is within half the line's rise of its picture.
void keep_words_on_line(Run& run, double slope, const std::vector<double>& along) {
    std::vector<double> offsets;
    for (std::size_t i = 0; i < run.words.size(); ++i) offsets.push_back(run.words[i].centre_v - slope * along[i]);
    const double offset = upper_median(offsets), spread = kCentreSpread * run.size;
    const double middle = (run.words.front().start + run.words.back().start + run.words.back().length) / 2;
    run.centre_v = offset + slope * middle;
    for (std::size_t i = 0; i < run.words.size(); ++i)
        run.words[i].centre_v = std::clamp(offsets[i], offset - spread, offset + spread) + slope * middle;
}

// Neighbouring words give up their ends so that at least kWordGap × size lies between them:
// other programs take a narrower gap for no gap at all, whatever glyph fills it. A word the page
// shows itself (`shown`) keeps its ends, where its glyphs are drawn: the layer word beside it
// gives up the whole gap.
void keep_words_apart(Run& run, const std::vector<bool>& shown) {
    const double least = kWordGap * run.size;
    for (std::size_t i = 1; i < run.words.size(); ++i) {
        RunWord& before = run.words[i - 1];
        RunWord& word = run.words[i];
        const double missing = least - (word.start - (before.start + before.length));
        if (missing <= 0) continue;
        const double from_before = shown[i - 1] ? 0.0 : shown[i] ? missing : missing / 2;
        const double from_word = missing - from_before;
        before.length = std::max(before.length - from_before, 0.0);
        word.start += from_word;
        word.length = std::max(word.length - from_word, 0.0);
    }
}

Run line_run(const std::vector<TextLayerWord>& words, const std::vector<bool>& shown) {
    Run run;
    const double tilt = words.front().angle, direction = run_direction(tilt);
    run.c = std::cos(direction * kRadiansPerDegree), run.s = std::sin(direction * kRadiansPerDegree);
    std::vector<double> heights, along;
    for (const TextLayerWord& word : words) {
        const RotatedPlacement placement = rotated_placement(PdfRect{word.x0, word.y0, word.x1, word.y1}, word.angle);
        const double cx = (word.x0 + word.x1) / 2, cy = (word.y0 + word.y1) / 2;
        const double u = cx * run.c + cy * run.s, v = -cx * run.s + cy * run.c;
        // Along the run the word reaches as far as its box does.
        const double residual = (word.angle - direction) * kRadiansPerDegree;
        const double length = placement.width * std::fabs(std::cos(residual)) +
                              placement.height * std::fabs(std::sin(residual));
        run.words.push_back({two_byte_codes(word.text), u - length / 2, length, v});
        heights.push_back(placement.height);
        along.push_back(u);
    }
    run.height = upper_median(heights);
    run.size = std::max(run.height, 1.0);
    keep_words_on_line(run, std::tan((tilt - direction) * kRadiansPerDegree), along);
    keep_words_apart(run, shown);
    return run;
}

// The horizontal scale that makes `count` characters of the run's size `length` long.
double scale_for(const Run& run, double length, std::size_t count) {
    const double natural = kCharacterWidth * run.size * static_cast<double>(count);
    return natural > 0 ? length / natural * 100 : 100;
}

// "scale Tz <codes> Tj": the codes shown stretched to their length.
void write_shown(std::string& out, double scale, const std::string& codes) {
    write_real(scale, out);
    out += " Tz ";
    write_object(PdfObject::make_string(codes), out);
    out += " Tj";
}

const std::string kSpace("\0 ", 2);

// "/VelkoraOCR size Tf scale Tz c s -s c e f Tm <codes> Tj": `codes` shown `length` long from
// `start` along the run on baseline `b`.
void write_first(std::string& out, const Run& run, double start, double b, double length, const std::string& codes) {
    write_name(kFontResourceName, out);
    out += ' ';
    write_real(run.size, out);
    out += " Tf ";
    write_real(scale_for(run, length, codes.size() / 2), out);
    out += " Tz ";
    write_numbers(out, {run.c, run.s, -run.s, run.c, start * run.c - b * run.s, start * run.s + b * run.c});
    out += "Tm ";
    write_object(PdfObject::make_string(codes), out);
    out += " Tj";
}

// "scale Tz <0020> Tj" for a space from the end of `before` to `start`.
void write_space(std::string& out, const Run& run, const RunWord& before, double start) {
    write_shown(out, scale_for(run, std::max(start - (before.start + before.length), 0.0), 1), kSpace);
}

// One part of a run: its words in [begin, end) that the page does not show itself. A part that
// follows a word the page shows (`lead`) starts with a space from that word's end; one that a
// word the page shows follows (`trail`) ends with a space up to that word: so the printed word
// stands apart from the layer's words around it for every reader. Each next word is written as
// "scale Tz <0020> Tj dx dy Td scale Tz <codes> Tj": the space spans the gap, Td moves from the
// start of one word to the start of the next. Answers whether any word was written.
struct RunPart {
    std::size_t begin = 0, end = 0;
    bool lead = false, trail = false;
};

bool write_part(std::string& out, const Run& run, const std::vector<bool>& shown, const RunPart& part) {
    std::vector<std::size_t> written;
    for (std::size_t i = part.begin; i < part.end; ++i)
        if (!shown[i]) written.push_back(i);
    if (written.empty()) return false;
    const RunWord& first = run.words[written.front()];
    if (part.lead && part.begin > 0) {
        const RunWord& printed = run.words[part.begin - 1];
        const double from = printed.start + printed.length;
        write_first(out, run, from, run.baseline(first), std::max(first.start - from, 0.0), kSpace);
        out += ' ';
        write_numbers(out, {first.start - from, 0.0});
        out += "Td ";
        write_shown(out, scale_for(run, first.length, first.codes.size() / 2), first.codes);
    } else {
        write_first(out, run, first.start, run.baseline(first), first.length, first.codes);
    }
    out += '\n';
    for (std::size_t k = 1; k < written.size(); ++k) {
        const RunWord& before = run.words[written[k - 1]];
        const RunWord& word = run.words[written[k]];
        write_space(out, run, before, word.start);
        out += ' ';
        write_numbers(out, {word.start - before.start, run.baseline(word) - run.baseline(before)});
        out += "Td ";
        write_shown(out, scale_for(run, word.length, word.codes.size() / 2), word.codes);
        out += '\n';
    }
    if (part.trail && part.end < run.words.size()) {
        write_space(out, run, run.words[written.back()], run.words[part.end].start);
        out += '\n';
    }
    return true;
}

constexpr std::string_view kLayerOpening = "BT 3 Tr 0 Tc 0 Tw 0 Ts 0 TL 100 Tz\n";

// The layer's text objects: one drawn before each cut's stream, the last after everything.
struct LayerPiece {
    std::string content;
    std::optional<ObjectId> before;
    bool has_words = false;
};

std::vector<LayerPiece> layer_pieces(const detail::LayerPlan& plan) {
    std::vector<LayerPiece> pieces(1, LayerPiece{std::string(kLayerOpening), std::nullopt});
    auto cut = plan.cuts.begin();
    for (std::size_t r = 0; r < plan.rows.size(); ++r) {
        const TextLayerLine& row = plan.rows[r];
        if (row.words.empty()) continue;
        const std::vector<bool>& shown = plan.shown[r];
        const Run run = line_run(row.words, shown);
        RunPart part{0, row.words.size(), false, false};
        for (; cut != plan.cuts.end() && cut->row == r; ++cut) {
            part.end = cut->word;
            part.trail = true;
            pieces.back().has_words |= write_part(pieces.back().content, run, shown, part);
            pieces.back().content += "ET\n";
            pieces.back().before = cut->before;
            pieces.push_back(LayerPiece{std::string(kLayerOpening), std::nullopt});
            part = RunPart{cut->word + 1, row.words.size(), true, false};
        }
        pieces.back().has_words |= write_part(pieces.back().content, run, shown, part);
    }
    pieces.back().content += "ET\n";
    return pieces;
}

}  // namespace

std::optional<TextLayerLineBox> text_layer_line_box(const TextLayerLine& line) {
    std::vector<TextLayerWord> words;
    for (const TextLayerWord& word : line.words)
        if (!word.text.empty()) words.push_back(word);
    if (words.empty()) return std::nullopt;
    const Run run = line_run(words, std::vector<bool>(words.size(), false));
    const double u0 = run.words.front().start, u1 = run.words.back().start + run.words.back().length;
    const double v0 = run.centre_v - run.height / 2, v1 = run.centre_v + run.height / 2;
    PdfRect box{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    for (const double u : {u0, u1})
        for (const double v : {v0, v1}) {
            const double x = u * run.c - v * run.s, y = u * run.s + v * run.c;
            box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
        }
    return TextLayerLineBox{box, run.height, std::atan2(run.s, run.c) / kRadiansPerDegree};
}

std::expected<void, PdfError> add_text_layer_lines(PdfDocument& doc, std::uint64_t page_index,
                                                   const std::vector<TextLayerLine>& lines) {
    if (lines.empty()) return {};
    VELKORA_TRY_VOID(page_entry(doc, page_index));
    VELKORA_TRY(const detail::LayerPlan plan, detail::plan_text_layer(doc, page_index, lines));
    VELKORA_TRY(const ObjectId font, detail::text_layer_font(doc));
    for (const LayerPiece& piece : layer_pieces(plan)) {
        // A piece before a cut that holds no word is not written.
        if (piece.before && !piece.has_words) continue;
        if (piece.before) {
            VELKORA_TRY_VOID(insert_page_content_before(doc, page_index, piece.content, *piece.before));
        } else {
            VELKORA_TRY_VOID(append_page_content(doc, page_index, piece.content));
        }
    }
    return add_page_resource(doc, page_index, "Font", kFontResourceName, PdfObject::make_reference(font));
}

std::expected<void, PdfError> add_text_layer(PdfDocument& doc, std::uint64_t page_index,
                                             const std::vector<TextLayerWord>& words) {
    std::vector<TextLayerLine> lines;
    lines.reserve(words.size());
    for (const TextLayerWord& word : words) lines.push_back({{word}});
    return add_text_layer_lines(doc, page_index, lines);
}

}  // namespace velkora::pdf
