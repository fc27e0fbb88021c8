#pragma once
// DocumentView: the JSON description of one document that most document commands answer,
// everything the user interface needs to redraw the document pane except the page picture. It
// brings the document and the word layer of its current page together, and is built in src/view,
// above the documents and the words of a page.

#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "velkora-json/json_text.hpp"
#include "velkora-app-base/errors/app_error.hpp"

namespace velkora {

struct DocumentServices;
struct OpenDocument;

// Millimetres per point (25.4 / 72).
inline constexpr double kMillimetresPerPoint = 0.35277777777777775;

// The keys of the view and of its "ocr" and "enhance" parts, in wire order.
inline constexpr std::array<std::string_view, 30> kDocumentViewKeys{
    "id",         "layout",     "revision",    "path",         "fileName",    "pageCount",
    "page",       "widthMm",    "heightMm",    "widthPt",      "heightPt",    "pdfVersion",
    "image",      "imageWidth", "imageHeight", "renderSource", "renderError", "words",
    "wordsError", "modified",   "needsSaveAs", "edits",        "canUndo",     "protected",
    "restricted", "ocr",        "enhance",     "note",         "scanEdits",   "fontsUnavailable"};
inline constexpr std::array<std::string_view, 6> kRecognitionStatusKeys{"pagesToRecognize", "pagesDone", "running",
                                                                        "unavailable",      "error",     "kind"};
inline constexpr std::array<std::string_view, 7> kEnhancementStatusKeys{"available", "running", "done", "total",
                                                                        "applied",   "ready",   "error"};

// The view of `document`, keys as kDocumentViewKeys: "image" is always null, "imageWidth" and
// "imageHeight" 0, "renderSource" "pdfium", "renderError" why the current page is blank paper
// (page_drawing_refusal_text) or null. Counts and indexes are integers,
// sizes floating point. "edits" and "scanEdits" count the word edits of pages the document still
// has. The recognition and enhancement parts count only while their shared state carries the
// document's recognition generation.
//
// Called with the document's lock held (or on a document not yet in a session); reads the document
// without changing it and takes, one after another, the changed-object lock, the recognition lock
// (and inside it the lock of the recognition-unavailable text) and the enhancement lock.
// Errors: "В файле «{}» нет страниц" with the file name; the NoSuchPage text when the current
// page lies outside the document.
std::expected<Json, AppError> document_view(DocumentServices& services, const OpenDocument& document);

}  // namespace velkora
