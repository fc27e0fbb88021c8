/*
 * Copies a document's page records and recognition maps, and puts such a copy back when a page
 * operation is undone. undo_page_operation restores the copy first, then rebuilds the PDF, and
 * only after that works out the page identities and hands over the pages still to be recognised.
 * When the rebuild fails it returns at once with the restored records in place, so the caller has
 * to put the former state back.
 */
#include "velkora-documents/edits/page_undo.hpp"

#include "velkora-expected/try.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-documents/pending_pages.hpp"
#include "velkora-documents/services.hpp"

namespace velkora {

PageOpSnapshot snapshot_pages_for_undo(const OpenDocument& document) {
    PageOpSnapshot snapshot;
    snapshot.ocr_pages = document.ocr_pages;
    snapshot.scan_pages = document.scan_pages;
    snapshot.recognition_maps = copy_recognition_maps(*document.recognition->lock());
    snapshot.current_page = document.current_page;
    return snapshot;
}

RecognitionMaps copy_recognition_maps(const RecognitionState& state) {
    // The braces fill RecognitionMaps by position, so this order must match its fields;
    // finished_pages goes into the one called words.
    return {state.finished_pages, state.lines, state.rules, state.redaction_areas, state.deskew_angles};
}

// Only these five maps are replaced; the state's generation and page identities stay as they are.
void restore_recognition_maps(RecognitionState& state, RecognitionMaps maps) {
    state.finished_pages = std::move(maps.words);
    state.lines = std::move(maps.lines);
    state.rules = std::move(maps.rules);
    state.redaction_areas = std::move(maps.redaction_areas);
    state.deskew_angles = std::move(maps.deskew_angles);
}

void restore_page_records(OpenDocument& document, PageOpSnapshot snapshot) {
    document.ocr_pages = std::move(snapshot.ocr_pages);
    document.scan_pages = std::move(snapshot.scan_pages);
    document.current_page = snapshot.current_page;
    restore_recognition_maps(*document.recognition->lock(), std::move(snapshot.recognition_maps));
}

std::expected<void, AppError> undo_page_operation(Shell& shell, DocumentServices& services, OpenDocument& document,
                                                  PageOpSnapshot snapshot) {
    restore_page_records(document, std::move(snapshot));
    ++document.layout;

    VELKORA_TRY_VOID(rebuild_document_pdf(document, services.font_set.get()));

    const PageIdentities identities = page_identities(document);
    document.edits.forget_enhanced_from(identities.next_free);
    std::vector<std::uint64_t> pending;
    {
        // The block drops the lock before recognise_pages gets the document; the pages found
        // outlive it in pending. The new identities are stored first because PendingPages is built
        // on them.
        auto recognition = document.recognition->lock();
        recognition->page_identities = identities.pages;
        PendingPages pages(document.ocr_pages, recognition->finished_pages, recognition->page_identities,
                           recognition->pending_identities);
        while (const auto page = pages.next()) pending.push_back(*page);
    }
    services.recognise_pages(shell, document, pending);
    document.note = std::string(kPageOperationUndoneText);
    return {};
}

}  // namespace velkora
