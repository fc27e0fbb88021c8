/*
 * Routes each document's recognition request to a background worker, after calling the optional
 * hook.
 */
#include "velkora-app/app_state.hpp"

#include "velkora-work/recognition/background.hpp"

namespace velkora {

AppState::AppState() {
    documents.recognition_request = [this](Shell& shell, OpenDocument& document,
                                           const std::vector<std::uint64_t>& pages) {
        // With no pages the hook stays silent, yet the spawn below still runs.
        if (recognition_asked && !pages.empty()) recognition_asked();
        spawn_recognition_worker(shell, work, document, pages);
    };
}

}  // namespace velkora
