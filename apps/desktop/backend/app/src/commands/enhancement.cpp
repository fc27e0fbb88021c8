/*
 * Switches the enhancement of the active document on and off. enhance_document starts the work
 * only when no result is stored yet and otherwise reuses the stored one, which restore_original
 * merely switches off. Both hold the document's lock for the whole command and answer with its
 * view.
 */
#include "velkora-app/commands/enhancement.hpp"

#include "velkora-expected/try.hpp"
#include "velkora-documents/document_view.hpp"
#include "velkora-work/enhancement/enhancement.hpp"
#include "velkora-app/app_state.hpp"

namespace velkora::commands {
namespace {

// Switches the stored result on or off and rebuilds; the view, or the rebuild's text.
CommandResult switch_enhanced(DocumentServices& services, OpenDocument& doc, bool apply) {
    // The rebuild gets only the document and the fonts, so the flag and the page angles must
    // already be in the document when it starts.
    doc.edits.set_enhancement_applied(apply);
    reapply_page_angles(doc, apply);
    VELKORA_TRY_VOID(rebuild_document_pdf(doc, services.font_set.get()));
    return document_view(services, doc);
}

}  // namespace

CommandResult enhance_document(const Arguments&, CommandContext& ctx) {
    DocumentServices& services = ctx.state->documents;
    VELKORA_TRY(auto document, lock_active_document(services));
    OpenDocument& doc = *document;
    if (doc.edits.enhanced()) {
        if (doc.edits.enhancement_applied()) return document_view(services, doc);
        return switch_enhanced(services, doc, true);
    }
    // Reached only without a stored result: switching an existing one back on does not depend on
    // this check.
    if (doc.scan_pages.empty()) return std::unexpected(AppError::of(ErrorKind::NoWholePageScans));

    VELKORA_TRY_VOID(start_enhancement(ctx.shell, shared_work(ctx.state), document));
    return document_view(services, doc);
}

CommandResult restore_original(const Arguments&, CommandContext& ctx) {
    VELKORA_TRY(auto document, lock_active_document(ctx.state->documents));
    OpenDocument& doc = *document;
    // With nothing applied there is nothing to switch off: the answer is EnhancementSaved if the
    // enhanced pictures were already saved, otherwise the unchanged view.
    if (!doc.edits.enhancement_applied()) {
        if (doc.enhanced_pictures_saved) return std::unexpected(AppError::of(ErrorKind::EnhancementSaved));
        return document_view(ctx.state->documents, doc);
    }
    return switch_enhanced(ctx.state->documents, doc, false);
}

}  // namespace velkora::commands
