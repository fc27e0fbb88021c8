/*
 * Connects the window to the application state behind a `Shell`, doing nothing in the calls that
 * find no state or no document services.
 */
#include "velkora-app/window_services.hpp"

#include "velkora-documents/saving.hpp"
#include "velkora-app/app_state.hpp"

namespace velkora::window {

std::shared_ptr<DocumentServices> document_services(const Shell& shell) { return shared_documents(app_state(shell)); }

void count_interface_reload(const Shell& shell) {
    if (const auto state = app_state(shell)) state->interface_crashes.fetch_add(1);
}

void remember_save_choice(const Shell& shell, const std::filesystem::path& path) {
    if (const auto services = document_services(shell)) velkora::remember_save_choice(*services, path);
}

void on_recognition_asked(const Shell& shell, std::function<void()> heard) {
    // Assignment replaces the earlier callback, so one listener is held at a time.
    if (const auto state = app_state(shell)) state->recognition_asked = std::move(heard);
}

void end_run(const Shell& shell) {
    const auto state = app_state(shell);
    if (!state) return;
    // Scanning jobs are told to stop before the wait below, which may block.
    state->work.jobs.stop_area(JobArea::Scanning);
    state->engine_loads.wait_for_pdfium();
}

}  // namespace velkora::window
