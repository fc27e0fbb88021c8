#pragma once
// The PDF report of a comparison: the changes highlighted in colour on the pages of side B (or
// one blank A4 page when B is not paged), then appended A4 pages with the summary and the
// change list, written as one incremental update of the base document.
//
// The layout draws through ReportPdf, the part of the PDF component it needs: page boxes, page
// appending, highlight rectangles, text measuring and text runs, the incremental update; the
// writer over a real document of the PDF component stands last.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-compare/diff.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/fonts.hpp"

namespace velkora {

struct ReportColor {
    double r = 0.0, g = 0.0, b = 0.0;
    friend bool operator==(const ReportColor&, const ReportColor&) = default;
};

// A rectangle in the PDF space of one page (x0 ≤ x1, y0 ≤ y1).
struct ReportRect {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    friend bool operator==(const ReportRect&, const ReportRect&) = default;
};

struct ReportHighlight {
    ReportRect rect;
    ReportColor color;
    friend bool operator==(const ReportHighlight&, const ReportHighlight&) = default;
};

// One laid-out line of the report pages: its baseline at (x, y).
struct ReportRun {
    bool bold = false;
    std::string text;
    double x = 0.0, y = 0.0, size = 0.0;
    ReportColor color;
    friend bool operator==(const ReportRun&, const ReportRun&) = default;
};

// The base document being written; its errors are the PDF component's.
class ReportPdf {
public:
    virtual ~ReportPdf() = default;
    virtual std::uint64_t page_count() const = 0;
    // A box in the page's own coordinates (as the page words have them) in the page's PDF space.
    virtual ReportRect page_box_to_pdf_rect(std::uint64_t page, const compare::CompareBox& box) const = 0;
    virtual std::expected<void, AppError> draw_highlight_rects(std::uint64_t page,
                                                               std::span<const ReportHighlight> rects,
                                                               double opacity) = 0;
    // Appends a page; answers its index.
    virtual std::expected<std::uint64_t, AppError> add_page(double width, double height) = 0;
    virtual double text_width(const FontFace& face, std::string_view text, double size) const = 0;
    virtual std::expected<void, AppError> draw_text_runs(std::uint64_t page, const FontFace& face,
                                                         std::span<const ReportRun> runs) = 0;
    virtual std::expected<std::string, AppError> write_incremental_update() = 0;
};

struct ReportFaces {
    const FontFace* regular = nullptr;
    const FontFace* bold = nullptr;
};

// The regular face "ptastraserif-regular", else the first; the bold one the first bold, upright
// face of the same family, else the regular one. Error: NoReportFaces.
std::expected<ReportFaces, AppError> choose_report_faces(const FontSet& fonts);

// The highlights of every page of the base document, by page index: the refs of B spans, and a
// 10-point square on the left margin, level with its anchor, for each deletion.
std::map<std::uint64_t, std::vector<ReportHighlight>> collect_report_highlights(const compare::CompareResult& result,
                                                                                const ReportPdf& base);

// `side_b_paged`: the base document is side B's own (its note names the colours); otherwise it
// is one blank page and the note says there is no highlighting.
std::expected<std::string, AppError> write_compare_report_pdf(const ReportFaces& faces, ReportPdf& base,
                                                              bool side_b_paged, const compare::CompareResult& result,
                                                              const std::string& name_a, const std::string& name_b);

// The report over side B's current bytes, loaded without a password, or over one blank A4 page
// when B is not paged, in the faces chosen from the font set. Errors: NoReportFaces; the
// PDF component's (loading B, drawing, the incremental update, which an
// encrypted B refuses).
std::expected<std::string, AppError> write_compare_report_pdf(const FontSet& fonts,
                                                              std::optional<std::string> side_b_bytes,
                                                              const compare::CompareResult& result,
                                                              const std::string& name_a, const std::string& name_b);

}  // namespace velkora
