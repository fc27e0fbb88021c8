// The PDF report drawn into a real document of the PDF component: side B's file loaded from its
// bytes, or one blank A4 page when B is not paged.

#include <utility>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/incremental.hpp"
#include "velkora-pdf/new_file.hpp"
#include "velkora-pdf/page_geometry.hpp"
#include "velkora-pdf/report_pages.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-work/compare/report_pdf.hpp"

namespace velkora {
namespace {

// Lets the component's drawing results be returned directly from methods that answer AppError.
std::expected<void, AppError> as_app_error(const std::expected<void, pdf::PdfError>& done) {
    if (!done) return std::unexpected<AppError>(from_pdf_error(done.error()));
    return {};
}

// Carries the calls of ReportPdf over to one loaded document, which it owns. Rectangles and runs
// are copied into the component's own types, and its errors come back as AppError. The bytes come
// out only through write_incremental_update, so that call has to follow all the drawing.
class DocumentReportPdf final : public ReportPdf {
public:
    explicit DocumentReportPdf(std::unique_ptr<pdf::PdfDocument> doc) : doc_(std::move(doc)) {}

    std::uint64_t page_count() const override { return doc_->pages.size(); }

    // Word boxes are in the page as shown (rotation applied, origin at its lower-left corner).
    ReportRect page_box_to_pdf_rect(std::uint64_t page, const compare::CompareBox& box) const override {
        // at throws for a page the document does not have, so callers compare the page number with
        // page_count first, as collect_report_highlights does.
        const pdf::PdfRect rect = pdf::view_box_to_page(doc_->pages.at(page), {box.x0, box.y0, box.x1, box.y1});
        return {rect.x0, rect.y0, rect.x1, rect.y1};
    }

    std::expected<void, AppError> draw_highlight_rects(std::uint64_t page, std::span<const ReportHighlight> rects,
                                                       double opacity) override {
        std::vector<pdf::HighlightRect> out;
        out.reserve(rects.size());
        for (const ReportHighlight& h : rects)
            out.push_back({h.rect.x0, h.rect.y0, h.rect.x1, h.rect.y1, h.color.r, h.color.g, h.color.b});
        return as_app_error(pdf::draw_highlight_rects(*doc_, page, out, opacity));
    }

    std::expected<std::uint64_t, AppError> add_page(double width, double height) override {
        // Answers the new page's index, which the caller needs for drawing text on it.
        auto page = pdf::add_page(*doc_, width, height);
        if (!page) return std::unexpected<AppError>(from_pdf_error(page.error()));
        return *page;
    }

    // Measured by the same component that draws the text, so lines wrapped by this width fit when
    // drawn.
    double text_width(const FontFace& face, std::string_view text, double size) const override {
        return pdf::text_width(face, text, size);
    }

    std::expected<void, AppError> draw_text_runs(std::uint64_t page, const FontFace& face,
                                                 std::span<const ReportRun> runs) override {
        // The bold flag of a run is not carried over: one call draws with one face, so the caller
        // must have split the runs by face already.
        std::vector<pdf::TextRun> out;
        out.reserve(runs.size());
        for (const ReportRun& run : runs)
            out.push_back({run.text, run.x, run.y, run.size, run.color.r, run.color.g, run.color.b});
        return as_app_error(pdf::draw_text_runs(*doc_, page, face, out));
    }

    std::expected<std::string, AppError> write_incremental_update() override {
        auto bytes = pdf::write_incremental_update(*doc_);
        if (!bytes) return std::unexpected<AppError>(from_pdf_error(bytes.error()));
        return std::move(*bytes);
    }

private:
    std::unique_ptr<pdf::PdfDocument> doc_;
};

}  // namespace

// Prepares the faces and the base document, then leaves the drawing to the overload that works on
// a ReportPdf. The faces are chosen first, so an empty font set fails before any PDF is loaded.
std::expected<std::string, AppError> write_compare_report_pdf(const FontSet& fonts,
                                                              std::optional<std::string> side_b_bytes,
                                                              const compare::CompareResult& result,
                                                              const std::string& name_a, const std::string& name_b) {
    // The chosen faces are pointers into fonts, which therefore has to stay alive and unchanged
    // until the report is written.
    auto faces = choose_report_faces(fonts);
    if (!faces) return std::unexpected<AppError>(std::move(faces.error()));
    // Kept as a flag for the report's wording: the blank base has a page too, so the page count
    // could not tell the two cases apart.
    const bool side_b_paged = side_b_bytes.has_value();
    // Side B's bytes are moved into the loader and must not be used after this line.
    auto doc = pdf::load_pdf_document(side_b_paged ? std::move(*side_b_bytes) : pdf::write_blank_pages_pdf({}));
    if (!doc) return std::unexpected<AppError>(from_pdf_error(doc.error()));
    DocumentReportPdf base(std::move(*doc));
    return write_compare_report_pdf(*faces, base, side_b_paged, result, name_a, name_b);
}

}  // namespace velkora
