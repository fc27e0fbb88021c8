/*
 * Draws a comparison into a PDF: coloured highlights on the pages the base already has, then added
 * pages that list the changes as text. collect_report_highlights turns the changes into rectangles
 * by page, report_lines makes the unwrapped text, and lay_out wraps it, breaks it into pages and
 * has report_change_lines draw each page's runs. The highlights come before the text pages, while
 * the page count still covers the base's own pages alone, and the update is written last. The
 * first error ends the report.
 */
#include "velkora-work/compare/report_pdf.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "velkora-compare/report.hpp"
#include "velkora-text/text.hpp"

namespace velkora {
namespace {

using compare::ChangeKind;
using compare::CompareChange;
using compare::CompareResult;

// A4 in PDF points, 72 to the inch: 210 mm / 25.4 * 72 = 595.276.
constexpr double kPageWidth = 595.276, kPageHeight = 841.89;
constexpr double kMargin = 56.0;
constexpr double kTop = kPageHeight - kMargin;  // the first line's top
constexpr double kBottom = 70.0;                // no line starts below this
// 595.276 - 2 * 56 = 483.276 points.
constexpr double kTextWidth = kPageWidth - 2 * kMargin;
constexpr double kHighlightOpacity = 0.35;
constexpr ReportColor kTextColor{0.11, 0.11, 0.12};
constexpr std::string_view kTitle = "Сравнение документов";

// Doubt about recognition outranks the kind of change, so a doubtful deletion is grey and not red.
// The legend in report_lines names these colours and has to change along with them.
ReportColor change_color(const CompareChange& change) {
    if (change.ocr_doubt) return {0.55, 0.55, 0.58};
    switch (change.kind) {
        case ChangeKind::Insert: return {0.1, 0.5, 0.29};
        case ChangeKind::Delete: return {0.78, 0.16, 0.16};
        case ChangeKind::Replace: return {0.84, 0.55, 0.0};
        case ChangeKind::Move: return {0.15, 0.39, 0.92};
    }
    // For a value that no case names: the colour of a replacement.
    return {0.84, 0.55, 0.0};
}

// The anchor a deletion is marked at: the first whose A line is not before the deletion's, else
// the last.
const compare::CompareAnchor* deletion_anchor(const CompareResult& result, const compare::ChangeSpan& deleted) {
    if (result.anchors.empty()) return nullptr;
    const auto found = std::find_if(
        result.anchors.begin(), result.anchors.end(),
        [&](const compare::CompareAnchor& anchor) { return anchor.a.line >= deleted.first.line; });
    return found == result.anchors.end() ? &result.anchors.back() : &*found;
}

// One paragraph before wrapping; an empty text stands for a blank line.
struct ReportLine {
    bool bold = false;
    std::string text;
};

std::vector<ReportLine> report_lines(bool side_b_paged, const CompareResult& result, const std::string& name_a,
                                     const std::string& name_b) {
    const compare::CompareStats& s = result.summary;
    std::vector<ReportLine> lines = {
        {true, std::string(kTitle)},
        {false, fmt::format("Было: {}", name_a)},
        {false, fmt::format("Стало: {}", name_b)},
        {false, fmt::format("Сходство {} %: совпало {} слов из {} и {}", compare::similarity_percent(s.similarity),
                            s.matched, s.tokens_a, s.tokens_b)},
        {false,
         fmt::format("Изменений {}: вставок {}, удалений {}, замен {}, перемещений {}, мелких {}, сомнительных {}",
                     result.changes.size(), s.inserted, s.deleted, s.replaced, s.moved, s.minor, s.doubtful)},
        {false, side_b_paged
                    ? "Цвета на страницах: зелёный — вставка, красный — удаление (метка на поле), янтарный — "
                      "замена, синий — перемещение, серый — возможно ошибка распознавания."
                    : "Сторона «стало» не страничная: подсветки на страницах нет, изменения перечислены ниже."},
        {false, ""},
    };
    // An identical pair gets one sentence in place of the heading and the list.
    if (s.identical) {
        lines.push_back({false, "Различий нет."});
        return lines;
    }
    lines.push_back({true, "Изменения"});
    for (const CompareChange& change : result.changes) {
        // Ids count from 0 and the printed numbers from 1, so id 0 is shown as "1.".
        lines.push_back({true, fmt::format("{}. {} ({})", change.id + 1, compare::change_label(change),
                                           compare::change_place_text(change))});
        // Either side of a change may be absent, and only a side that is there gets a line.
        if (change.a) lines.push_back({false, fmt::format("Было: {}", change.a->text)});
        if (change.b) lines.push_back({false, fmt::format("Стало: {}", change.b->text)});
        lines.push_back({false, ""});
    }
    return lines;
}

// The lines a text is wrapped into at the text width; a word wider than it stands alone.
std::vector<std::string> wrap(const ReportPdf& base, const FontFace& face, double size, std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    for (const std::string_view word : text::split_at_white_space(text)) {
        const std::string candidate = current.empty() ? std::string(word) : current + " " + std::string(word);
        // The first word of a line is taken without measuring, which is how an overwide word gets
        // a line of its own. If "aa bb" fits and "aa bb cc" does not, the result is "aa bb" and
        // "cc". Runs of white space between words become one space.
        if (current.empty() || base.text_width(face, candidate, size) <= kTextWidth) {
            current = candidate;
        } else {
            lines.push_back(std::move(current));
            current = std::string(word);
        }
    }
    // Pushed even when empty, so a text of white space alone still gives one blank line and the
    // result is never empty.
    lines.push_back(std::move(current));
    return lines;
}

// Draws the regular runs, then the bold ones, and empties the list.
std::expected<void, AppError> report_change_lines(const ReportFaces& faces, ReportPdf& base, std::uint64_t page,
                                                  std::vector<ReportRun>& runs) {
    // A draw call takes a single face, hence one pass for each. Every run carries its own
    // position, so drawing the bold ones later does not move anything.
    for (const bool bold : {false, true}) {
        std::vector<ReportRun> chosen;
        for (const ReportRun& run : runs)
            if (run.bold == bold) chosen.push_back(run);
        if (chosen.empty()) continue;
        if (auto drawn = base.draw_text_runs(page, bold ? *faces.bold : *faces.regular, chosen); !drawn) return drawn;
    }
    // Emptied only after both passes have succeeded, ready for the next page's runs.
    runs.clear();
    return {};
}

// Fills pages from the top down: y is the top of the next line and falls by the line's height, as
// y grows upwards in a PDF. Runs are gathered for the current page and drawn when it is full, and
// those of the last page after the loop.
std::expected<void, AppError> lay_out(const ReportFaces& faces, ReportPdf& base, const std::vector<ReportLine>& lines) {
    auto page = base.add_page(kPageWidth, kPageHeight);
    if (!page) return std::unexpected<AppError>(std::move(page.error()));
    double y = kTop;
    std::vector<ReportRun> runs;
    for (const ReportLine& line : lines) {
        // The title is told apart by its text, since ReportLine has no field for it; other bold
        // lines get the normal size.
        const bool title = line.bold && line.text == kTitle;
        // The line height is 1.4 times the size: 16 gives 22.4 and 10 gives 14.
        const double size = title ? 16.0 : 10.0, height = title ? 22.4 : 14.0;
        const FontFace& face = line.bold ? *faces.bold : *faces.regular;
        const std::vector<std::string> wrapped = line.text.empty() ? std::vector<std::string>{""}
                                                                   : wrap(base, face, size, line.text);
        for (const std::string& text : wrapped) {
            // Checked for each wrapped line, so a long paragraph can run over to the next page. A
            // page of 10-point lines holds 52: the last starts at 785.89 - 51 * 14 = 71.89, and
            // the next would start at 57.89, below 70.
            if (y < kBottom) {
                // The gathered runs must be drawn before page is replaced, or they would land on
                // the new page.
                if (auto drawn = report_change_lines(faces, base, *page, runs); !drawn) return drawn;
                page = base.add_page(kPageWidth, kPageHeight);
                if (!page) return std::unexpected<AppError>(std::move(page.error()));
                y = kTop;
            }
            // y is the line's top, so the text is placed one size lower: the title at 785.89 - 16
            // = 769.89. A blank line adds no run but still takes its height.
            if (!text.empty()) runs.push_back({line.bold, text, kMargin, y - size, size, kTextColor});
            y -= height;
        }
    }
    return report_change_lines(faces, base, *page, runs);
}

}  // namespace

std::expected<ReportFaces, AppError> choose_report_faces(const FontSet& fonts) {
    if (fonts.faces.empty()) return std::unexpected<AppError>(AppError::of(ErrorKind::NoReportFaces));
    // One face is preferred by its key; without it the first face of the set serves, so any set
    // that is not empty gives a report.
    const auto named = std::find_if(fonts.faces.begin(), fonts.faces.end(),
                                    [](const FontFace& face) { return face.key == "ptastraserif-regular"; });
    const FontFace& regular = named != fonts.faces.end() ? *named : fonts.faces.front();
    const auto bold = std::find_if(fonts.faces.begin(), fonts.faces.end(), [&](const FontFace& face) {
        return face.family == regular.family && face.bold && !face.italic;
    });
    // Without an upright bold face in the same family the regular one is used for both, so neither
    // pointer is null. Both point into fonts.faces and must not outlive it.
    return ReportFaces{&regular, bold != fonts.faces.end() ? &*bold : &regular};
}

std::map<std::uint64_t, std::vector<ReportHighlight>> collect_report_highlights(const CompareResult& result,
                                                                                const ReportPdf& base) {
    // Keyed by page, so the highlights are later drawn in one call per page, in rising page order.
    std::map<std::uint64_t, std::vector<ReportHighlight>> pages;
    const std::uint64_t count = base.page_count();
    for (const CompareChange& change : result.changes) {
        const ReportColor color = change_color(change);
        if (change.b) {
            for (const compare::WordRef& ref : change.b->refs) {
                // A word on a page the base does not have is skipped, because its box could not be
                // converted.
                if (ref.page >= count) continue;
                const compare::CompareBox& b = ref.bbox;
                const compare::CompareBox ordered{std::min(b.x0, b.x1), std::min(b.y0, b.y1), std::max(b.x0, b.x1),
                                                  std::max(b.y0, b.y1)};
                pages[ref.page].push_back({base.page_box_to_pdf_rect(ref.page, ordered), color});
            }
            // A change with a B side is finished here, even if none of its words gave a rectangle;
            // the mark below is for deletions without one.
            continue;
        }
        if (change.kind != ChangeKind::Delete || !change.a) continue;
        const compare::CompareAnchor* anchor = deletion_anchor(result, *change.a);
        // A deletion without an anchor on one of the base's pages gets no mark, but it is still
        // listed in the text.
        if (anchor == nullptr || !anchor->b.page || *anchor->b.page >= count) continue;
        // A square of 10 by 10 points near the page's left edge with its top at the anchor's y:
        // for y = 200 it spans x 4 to 14 and y 190 to 200.
        const compare::CompareBox mark{4.0, anchor->b.y - 10.0, 14.0, anchor->b.y};
        pages[*anchor->b.page].push_back({base.page_box_to_pdf_rect(*anchor->b.page, mark), color});
    }
    return pages;
}

std::expected<std::string, AppError> write_compare_report_pdf(const ReportFaces& faces, ReportPdf& base,
                                                              bool side_b_paged, const CompareResult& result,
                                                              const std::string& name_a, const std::string& name_b) {
    for (const auto& [page, rects] : collect_report_highlights(result, base))
        if (auto drawn = base.draw_highlight_rects(page, rects, kHighlightOpacity); !drawn)
            return std::unexpected<AppError>(drawn.error());
    if (auto laid = lay_out(faces, base, report_lines(side_b_paged, result, name_a, name_b)); !laid)
        return std::unexpected<AppError>(laid.error());
    return base.write_incremental_update();
}

}  // namespace velkora
