#pragma once
// Small PDF files written in the test itself, and open documents made from them.

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "velkora-pdf/document.hpp"
#include "velkora-documents/edit_log.hpp"
#include "velkora-documents/edits/page_undo.hpp"
#include "velkora-documents/session.hpp"

namespace velkora::test_support {

// What every rebuild answers for a word edit of a digital page with no text (a default
// WordEdit): the tests record one where a rebuild must fail.
inline constexpr std::string_view kEmptyWordEditText = "правка не выполнена: новое слово пустое";

// A complete PDF whose object n (from 1) has the body objects[n - 1]; object 1 is the catalog.
inline std::string build_pdf(const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (const std::size_t offset : offsets) out += fmt::format("{:010} 00000 n \n", offset);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
    return out;
}

// A PDF of `count` empty pages, each with `page_entries` in its dictionary (a MediaBox by
// default).
inline std::string pages_pdf(std::size_t count, const std::string& page_entries = "/MediaBox [0 0 595 842]") {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (std::size_t i = 0; i < count; ++i) {
        kids += fmt::format("{} 0 R ", i + 3);
        objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R {} >>", page_entries));
    }
    objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, count);
    return build_pdf(objects);
}

// An open document of `bytes` (a PDF) as opening would record it, of kind "text".
inline OpenDocument make_document(std::uint64_t id, std::string path, std::string bytes) {
    OpenDocument document;
    document.id = id;
    document.path = std::move(path);
    document.pdf = std::move(*pdf::load_pdf_document(std::make_shared<const std::string>(std::move(bytes))));
    document.source_bytes = document.pdf->shared_bytes();
    document.kind = "text";
    document.recognition_generation = id;
    return document;
}

inline OpenDocument make_document(std::uint64_t id, std::string path, std::size_t pages = 1) {
    return make_document(id, std::move(path), pages_pdf(pages));
}

// The edits of kind `Kind` in the document's edit log, oldest first.
template <class Kind>
std::vector<const Kind*> edits_of(const OpenDocument& document) {
    std::vector<const Kind*> found;
    for (const Step& step : document.edits.steps())
        for (const Edit& edit : step.edits)
            if (const Kind* kind = std::get_if<Kind>(&edit)) found.push_back(kind);
    return found;
}

// Records `op` as a step that changes pages, as the page commands record one but without moving
// any page state: applied to the parsed PDF (its error answered), then appended to the edit log
// with the page state saved before it.
inline std::expected<void, AppError> record_page_step(OpenDocument& document, PageOp op) {
    auto before = std::make_shared<const PageOpSnapshot>(snapshot_pages_for_undo(document));
    Edit edit = std::move(op);
    if (auto applied = apply_to_document(document, edit, nullptr); !applied) return applied;
    record_step(document, Step::of(std::move(edit), std::move(before)));
    return {};
}

// A session over the document, as the tabs and the hidden documents hold it.
inline SharedSession session_of(OpenDocument document) {
    return std::make_shared<DocumentSession>(std::move(document));
}

// Runs `f` on the locked document of `session` and answers what it answers.
template <class F>
auto with_document(const SharedSession& session, F&& f) {
    DocumentLock document(session);
    return f(*document);
}

}  // namespace velkora::test_support
