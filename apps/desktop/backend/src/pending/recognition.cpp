#include "velkora/pending/recognition.hpp"

#include <fmt/format.h>

#include "velkora/app_state.hpp"
#include "velkora/documents/open_document.hpp"
#include "velkora/errors/app_error.hpp"

namespace velkora::pending {

void start_recognition(Shell& shell, AppState& state, OpenDocument& document) {
    {
        auto recognition = document.recognition->lock();
        recognition->generation = document.recognition_generation;
        recognition->running = false;
        recognition->error.reset();
        recognition->finished_pages.clear();
        recognition->lines.clear();
        recognition->rules.clear();
        recognition->redaction_areas.clear();
    }
    spawn_recognition_worker(shell, state, document, document.ocr_pages);
}

void spawn_recognition_worker(Shell&, AppState& state, OpenDocument&, const std::vector<std::uint64_t>& pages) {
    if (pages.empty()) return;
    log_line(*state.log_sink, fmt::format("распознавание: {}", error_template(ErrorKind::RecognitionNotConnected)));
}

}  // namespace velkora::pending
