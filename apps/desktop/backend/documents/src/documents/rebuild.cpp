/*
 * Builds the current PDF of an open document again from its source bytes by replaying the recorded
 * changes on a fresh parse. The page plan runs first, then the enhanced scan pictures, then word
 * edits and page edits merged by sequence number. Each step works on the result of the ones before
 * it, and the first error ends the replay. The document takes over the new parse only after the
 * last step has succeeded.
 */
#include "velkora/documents/rebuild.hpp"

#include <limits>

#include "velkora-pdf/page_import.hpp"
#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pdf/page_tree_edit.hpp"
#include "velkora-pdf/redaction.hpp"
#include "velkora-pdf/text_layer.hpp"
#include "velkora/documents/open_document.hpp"
#include "velkora/words/edit/text_edits.hpp"
#include "velkora/documents/component_errors.hpp"

namespace velkora {
namespace {

using Done = std::expected<void, AppError>;

// After each replayed step of a plain replay, what the step read is forgotten.
void end_step(pdf::PdfDocument& doc, ReplayReads reads) {
    // Any other mode keeps what was read, so later steps can use it again.
    if (reads == ReplayReads::Plain) pdf::forget_kept_reads(doc);
}

Done from_pdf(const std::expected<void, pdf::PdfError>& result) {
    if (!result) return std::unexpected(from_pdf_error(result.error()));
    return {};
}

Done replay(pdf::PdfDocument& doc, const PageOp::Rotate& op) {
    return from_pdf(pdf::set_page_rotation(doc, op.page, op.degrees));
}
Done replay(pdf::PdfDocument& doc, const PageOp::Reorder& op) {
    return from_pdf(pdf::reorder_page_tree(doc, op.order));
}
Done replay(pdf::PdfDocument& doc, const PageOp::Remove& op) {
    return from_pdf(pdf::remove_pages(doc, op.pages));
}
Done replay(pdf::PdfDocument& doc, const PageOp::InsertBlank& op) {
    auto added = pdf::add_blank_page(doc, op.at, op.width, op.height);
    if (!added) return std::unexpected(from_pdf_error(added.error()));
    return {};
}
Done replay(pdf::PdfDocument& doc, const PageOp::Import& op) {
    // Parsed afresh for every replay, reading the kept bytes in place; the parse is dropped with
    // what the import reports.
    auto source = op.source ? pdf::load_pdf_document(op.source) : pdf::load_pdf_document(std::string());
    if (!source) return std::unexpected(from_pdf_error(source.error()));
    // The new pages and the page map serve callers that carry an outline over; a replay has none.
    auto imported = pdf::import_pages(doc, **source, op.pages, op.at);
    if (!imported) return std::unexpected(from_pdf_error(imported.error()));
    return {};
}

Done replay_enhanced(pdf::PdfDocument& doc, const OpenDocument& document, ReplayReads reads) {
    // Having the pictures is not enough: they are put in only while the enhancement is switched
    // on.
    if (!document.enhancement_applied || !document.enhanced_scans) return {};
    for (const auto& [page, picture] : document.enhanced_scans->pages) {  // ascending pages
        // A page with no picture keeps the content it has.
        if (!picture) continue;
        if (Done done = from_pdf(pdf::set_page_image(doc, page, *picture)); !done) return done;
        end_step(doc, reads);
    }
    return {};
}

// The order matters: the new picture goes in first, then its words as a text layer, and the
// redaction runs last, on the page as those two left it. Without a new picture, only the redaction
// runs.
Done replay_page_edit(pdf::PdfDocument& doc, const PageEdits& edit) {
    if (edit.picture && edit.picture->image) {
        if (Done done = from_pdf(pdf::set_page_image(doc, edit.page, *edit.picture->image)); !done)
            return done;
        if (!edit.picture->words.empty())
            if (Done done = from_pdf(pdf::add_text_layer(doc, edit.page, edit.picture->words)); !done)
                return done;
    }
    return from_pdf(pdf::redact_page(doc, edit.page, edit.areas));
}

// Word edits and page edits in the order they were made: a page edit goes before every word
// edit whose sequence is above the one it was stamped with.
Done replay_edits(pdf::PdfDocument& doc, const OpenDocument& document, const FontSet* fonts, ReplayReads reads) {
    // This position is shared by all calls of the lambda below and only moves forward, so each
    // page edit is replayed once. That relies on the page edits being stored with rising stamps,
    // as appending them in record_page_edit does.
    auto page_edit = document.page_edits.begin();
    const auto page_edits_end = document.page_edits.end();
    const auto replay_page_edits_before = [&](std::uint64_t sequence) -> Done {
        // The comparison is strict: a page edit stamped 5 waits while word edit 5 is replayed and
        // goes in before word edit 6, since it was made on a page that already showed edit 5.
        for (; page_edit != page_edits_end && page_edit->word_edit_sequence < sequence; ++page_edit) {
            if (Done done = replay_page_edit(doc, *page_edit); !done) return done;
            end_step(doc, reads);
        }
        return {};
    };
    for (const WordEdit& edit : document.text_edits) {
        if (Done done = replay_page_edits_before(edit.sequence); !done) return done;
        auto applied = apply_word_edit(doc, fonts, edit);
        if (!applied) return std::unexpected(std::move(applied.error()));
        end_step(doc, reads);
    }
    // The largest sequence lets through the page edits made after the last word edit, or all of
    // them when there are no word edits.
    return replay_page_edits_before(std::numeric_limits<std::uint64_t>::max());
}

}  // namespace

Done replay_page_op(pdf::PdfDocument& doc, const PageOp& op) {
    return std::visit([&doc](const auto& variant) { return replay(doc, variant); }, op.op);
}

void record_page_edit(OpenDocument& document, PageEdits edit) {
    // The stamp is the document's word edit sequence at this moment and replaces whatever the
    // caller had set; replay_edits places the edit by it.
    edit.word_edit_sequence = document.word_edit_sequence;
    document.page_edits.push_back(std::move(edit));
}

Done rebuild_document_pdf(OpenDocument& document, const FontSet* fonts, ReplayReads reads) {
    // Raised before anything can fail, so a failed rebuild uses up a revision too.
    ++document.revision;
    auto parsed = pdf::load_pdf_document(document.source_bytes);
    if (!parsed) return std::unexpected(from_pdf_error(parsed.error()));
    pdf::PdfDocument& doc = **parsed;
    // Page indexes in the pictures and edits replayed below count pages in the order this whole
    // plan leaves.
    for (const PageOp& op : document.page_plan) {
        if (Done done = replay_page_op(doc, op); !done) return done;
        end_step(doc, reads);
    }
    if (Done done = replay_enhanced(doc, document, reads); !done) return done;
    if (Done done = replay_edits(doc, document, fonts, reads); !done) return done;
    // An error above returns before this point, leaving the document with its previous parse.
    document.pdf = std::move(*parsed);
    return {};
}

}  // namespace velkora
