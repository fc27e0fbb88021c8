/*
 * Starts recognition for a whole document by resetting its shared recognition state and handing
 * its pages to an optional callback, without which the request does nothing.
 */
#include "velkora-documents/services.hpp"

#include "velkora-documents/open_document.hpp"

namespace velkora {

void DocumentServices::recognise_pages(Shell& shell, OpenDocument& document, const std::vector<std::uint64_t>& pages) {
    if (recognition_request) recognition_request(shell, document, pages);
}

void start_recognition(Shell& shell, DocumentServices& services, OpenDocument& document) {
    {
        auto recognition = document.recognition->lock();
        // Stamps the state with the document's current generation in the same locked block that
        // clears the old results, so another holder of the lock can't see a mix.
        recognition->generation = document.recognition_generation;
        recognition->finished_pages.clear();
        recognition->lines.clear();
        recognition->rules.clear();
        // The pictures a new run renders already show any deskew; its words need no rotation.
        recognition->deskew_angles.clear();
        recognition->page_identities = page_identity_list(document);
        recognition->pending_identities.clear();
        recognition->error.reset();
        recognition->running = false;
    }
    // Called after the block above has released the recognition lock, so the callback can take it.
    services.recognise_pages(shell, document, document.ocr_pages);
}

}  // namespace velkora
