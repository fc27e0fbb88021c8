/*
 * Resets a document's recognition state under its lock without starting any work.
 */
#include "velkora/pending/recognition.hpp"

#include "velkora/app_state.hpp"
#include "velkora/documents/open_document.hpp"

namespace velkora::pending {

void start_recognition(Shell&, AppState&, OpenDocument& document) {
    auto recognition = document.recognition->lock();
    // Takes over the document's own generation number, so the emptied results belong to its
    // current run.
    recognition->generation = document.recognition_generation;
    recognition->running = false;
    recognition->error.reset();
    recognition->finished_pages.clear();
    recognition->lines.clear();
    recognition->rules.clear();
    recognition->redaction_areas.clear();
}

// Does nothing: no page gets recognised and the state stays as it was.
void spawn_recognition_worker(Shell&, AppState&, OpenDocument&, const std::vector<std::uint64_t>&) {}

}  // namespace velkora::pending
