/*
 * Builds the JSON snapshot of an open document at its current page: page size, words, edit and
 * save state, and the progress of recognition and enhancement. document_view refuses an empty
 * document or a page out of range, and after that a part that failed is reported as text in its
 * own field beside the rest. Recognition and enhancement results sit behind separate locks, and
 * each is read under its own. Either counts only while its generation equals the document's
 * recognition_generation.
 */
#include "velkora-documents/document_view.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "velkora-pdf/page_geometry.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-documents/page_renders.hpp"
#include "velkora-documents/saving.hpp"
#include "velkora-documents/services.hpp"
#include "velkora-documents/words/layer/page_word.hpp"
#include "velkora-documents/words/layer/page_word_layer.hpp"

namespace velkora {
namespace {

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json page_list(const std::vector<std::uint64_t>& pages) {
    Json out = Json::array();
    for (const std::uint64_t page : pages) out.push_back(page);
    return out;
}

// With results of another generation the view shows no pages done, nothing running and no error,
// while the pages to recognise and the kind still come from the document.
Json recognition_status(DocumentServices& services, const OpenDocument& document) {
    Json pages_done = Json::array();
    bool running = false;
    Json error = nullptr;
    // Why recognition is unavailable matters only to a document with pages to recognise: that
    // view waits for the recognition engine's load, holding no lock; another one does not wait,
    // and tells the reason once the load has ended.
    const bool told = !document.ocr_pages.empty() || services.ocr_error.ready();
    // Null here has two meanings: recognition is available, or its load has not ended and this
    // document has no pages to recognise.
    Json unavailable = told ? optional_text(services.ocr_error.get()) : Json(nullptr);
    {
        // The values are copied out inside this block, so the lock is released before the JSON
        // object is put together.
        auto recognition = document.recognition->lock();
        if (recognition->generation == document.recognition_generation) {
            for (const auto& [page, words] : recognition->finished_pages) pages_done.push_back(page);
            running = recognition->running;
            error = optional_text(recognition->error);
        }
    }
    Json out = Json::object();
    out["pagesToRecognize"] = page_list(document.ocr_pages);
    out["pagesDone"] = std::move(pages_done);  // the map's keys, ascending
    out["running"] = running;
    out["unavailable"] = std::move(unavailable);
    out["error"] = std::move(error);
    out["kind"] = document.kind;
    return out;
}

// The progress fields fall back to false, 0 and null for an outdated run, but "applied" and
// "ready" come from the edit log and do not depend on the generation.
Json enhancement_status(const OpenDocument& document) {
    Json out = Json::object();
    out["available"] = !document.scan_pages.empty();
    auto enhancement = document.enhancement->lock();
    // Enhancement is checked against the recognition generation, so a change of that one number
    // outdates both kinds of results.
    const bool current = enhancement->generation == document.recognition_generation;
    out["running"] = current && enhancement->running;
    out["done"] = current ? enhancement->done : 0;
    out["total"] = current ? enhancement->total : 0;
    out["applied"] = document.edits.enhancement_applied();
    out["ready"] = document.edits.enhanced().has_value();
    out["error"] = current ? optional_text(enhancement->error) : Json(nullptr);
    return out;
}

// Counts edits that carry scan data, erase-only ones included; an edit of digital text has none.
std::uint64_t picture_edit_count(const std::vector<const WordEdit*>& edits) {
    return static_cast<std::uint64_t>(
        std::count_if(edits.begin(), edits.end(), [](const WordEdit* e) { return e->scan.has_value(); }));
}

}  // namespace

std::expected<Json, AppError> document_view(DocumentServices& services, const OpenDocument& document) {
    const std::string file_name = file_name_text(document.path);
    const std::uint64_t page_count = document.page_count();
    // Tested first because an empty document would also fail the next check (page 0 >= 0 pages)
    // and be reported as a wrong page number.
    if (page_count == 0) return std::unexpected(AppError::of(ErrorKind::NoPages, file_name));
    // The page vector is indexed without a bounds check below, so this must come before it.
    if (document.current_page >= page_count)
        return std::unexpected(from_pdf_error(pdf::PdfError::no_such_page(document.current_page, page_count)));

    const pdf::PageSize size = pdf::page_box_size(document.pdf->pages[document.current_page]);
    PageWordLayer words = page_word_layer(services, document, document.current_page);
    const std::optional<std::string> version = pdf::header_version(*document.pdf);

    Json view = Json::object();
    view["id"] = document.id;
    view["layout"] = document.layout;
    view["revision"] = document.revision;
    view["path"] = path_text(document.path);
    view["fileName"] = file_name;
    view["pageCount"] = page_count;
    // Zero-based: the first page goes out as 0.
    view["page"] = document.current_page;
    // A PDF point is 1/72 inch, so a width of 595 pt comes to about 210 mm.
    view["widthMm"] = size.width * kMillimetresPerPoint;
    view["heightMm"] = size.height * kMillimetresPerPoint;
    view["widthPt"] = size.width;
    view["heightPt"] = size.height;
    view["pdfVersion"] = optional_text(version);
    view["image"] = nullptr;
    view["imageWidth"] = 0;
    view["imageHeight"] = 0;
    view["renderSource"] = "pdfium";
    view["renderError"] = optional_text(page_drawing_refusal_text(document, document.current_page));
    view["words"] = page_words_json(words.words);
    view["wordsError"] = optional_text(words.error);
    view["modified"] = is_document_modified(document);
    view["needsSaveAs"] = needs_save_as(document);
    // One list feeds both "edits" and "scanEdits", so the second count cannot exceed the first.
    const std::vector<const WordEdit*> edits = shown_word_edits(document);
    view["edits"] = static_cast<std::uint64_t>(edits.size());
    view["canUndo"] = !document.edits.empty();
    // An empty password counts as no protection, just like an absent one.
    view["protected"] = document.open_password.has_value() && !document.open_password->empty();
    view["restricted"] = is_restricted(document);
    view["ocr"] = recognition_status(services, document);
    view["enhance"] = enhancement_status(document);
    view["note"] = optional_text(document.note);
    view["scanEdits"] = picture_edit_count(edits);
    view["fontsUnavailable"] = optional_text(services.fonts_error.get());
    return view;
}

}  // namespace velkora
