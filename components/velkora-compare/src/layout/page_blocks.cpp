#include <cmath>

#include "velkora-compare/layout.hpp"
#include "velkora-compare/text.hpp"

#include "ordering.hpp"

namespace velkora::compare {
namespace {

constexpr double kHeadingSize = 1.25;  // of the page's text size
constexpr std::size_t kMaxCapitalHeadingTokens = 8;
constexpr double kParagraphGap = 1.5;  // of the typical line pitch
constexpr double kSizeJump = 0.2;      // of the previous line's size
constexpr double kIndent = 1.5;        // of the line's size

bool any_character(const LayoutLine& line, bool (*test)(char32_t)) {
    for (const CompareToken& token : line.tokens)
        for (std::size_t offset = 0; offset < token.text.size();)
            if (test(next_code_point(token.text, offset))) return true;
    return false;
}

CompareBlockKind line_kind(const LayoutLine& line, double x) {
    if (line.table) return CompareBlockKind::TableRow;
    if (line.size >= kHeadingSize * x) return CompareBlockKind::Heading;
    if (line.tokens.empty() || any_character(line, is_lower_case_letter)) return CompareBlockKind::Paragraph;
    if (any_character(line, is_letter))
        return line.tokens.size() <= kMaxCapitalHeadingTokens ? CompareBlockKind::Heading : CompareBlockKind::Paragraph;
    return CompareBlockKind::Paragraph;
}

// The left edge and the top of a line; a line without a box counts with 0 for both.
double left_of(const LayoutLine& line) { return line.bbox ? line.bbox->x0 : 0.0; }
double top_of(const LayoutLine& line) { return line.bbox ? line.bbox->y1 : 0.0; }

// L: the median distance between the tops of neighbouring lines with boxes, over the positive
// ones; 0 when there is none.
double line_pitch(const std::vector<LayoutLine>& lines) {
    std::vector<double> pitches;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (!lines[i - 1].bbox || !lines[i].bbox) continue;
        const double pitch = lines[i - 1].bbox->y1 - lines[i].bbox->y1;
        if (pitch > 0) pitches.push_back(pitch);
    }
    return layout_detail::median(pitches, 0.0);
}

bool continues_paragraph(const LayoutLine& prev, const LayoutLine& line, double pitch, double margin) {
    if (pitch > 0 && top_of(prev) - top_of(line) > kParagraphGap * pitch) return false;
    if (!(std::fabs(line.size - prev.size) <= kSizeJump * std::max(prev.size, 1.0))) return false;
    const bool indented = left_of(line) - margin > kIndent * line.size;
    return !indented || left_of(line) - left_of(prev) <= line.size;
}

}  // namespace

std::vector<CompareBlock> build_page_blocks(const std::vector<LayoutLine>& lines, std::uint64_t page, double x,
                                            double margin) {
    const double pitch = line_pitch(lines);
    std::vector<CompareBlock> blocks;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LayoutLine& line = lines[i];
        const CompareBlockKind kind = line_kind(line, x);
        CompareLine kept{line.tokens, line.bbox, line.page};
        const bool joins = i > 0 && blocks.back().kind == CompareBlockKind::Paragraph &&
                           kind == CompareBlockKind::Paragraph &&
                           continues_paragraph(lines[i - 1], line, pitch, margin);
        if (joins) {
            blocks.back().lines.push_back(std::move(kept));
        } else {
            blocks.push_back({kind, page, {std::move(kept)}});
        }
    }
    return blocks;
}

}  // namespace velkora::compare
