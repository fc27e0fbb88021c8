#pragma once
// The one application state, created at the end of setup and handed to every command: the
// services of the layers below as members (the documents', velkora-documents/services.hpp; the
// work's, velkora-work/services.hpp; the assistant's, velkora-work/assistant/assistant_services.hpp)
// and what only the application keeps: its loads of the engines, the theme's menu items, the
// count of interface reloads and the window's open of the file named on the command line. Code
// below the commands takes the services it needs, never this state.
//
// Parts fixed at setup are plain members, read without a lock; the engines arrive from their
// loads at start-up and are then fixed (velkora-app-base/awaited.hpp), and a read waits for its load
// alone, holding no lock. Every part that changes after setup sits behind its own lock
// (Guarded); no lock covers the whole state, and a command takes only the locks of the parts it
// touches. The documents lock guards only the list of tabs; each document has a lock of its own
// in its session (documents/session.hpp). Lock order: a document's lock, then the documents
// lock, then a document's summary lock; a document's lock before the PDFium lock, never the
// reverse; the documents lock, then the comparisons lock; the chat-store lock before the job
// registry's, and a document's lock released before the chat store's is taken; the assistant's
// settings lock alone; the log lock (inside LogSink) is always innermost. Worker threads keep
// clones of the shared handles they need and hold no lock of the state while they work.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

#include "velkora-app-base/guarded.hpp"
#include "velkora-app-base/shell.hpp"
#include "velkora-documents/services.hpp"
#include "velkora-work/assistant/assistant_services.hpp"
#include "velkora-work/services.hpp"
#include "velkora-app/engine_loads.hpp"
#include "velkora-app/launch_open.hpp"
#include "velkora-app/menu.hpp"

namespace velkora {

struct AppState {
    // The document services hear the requests for recognition through the background
    // recognition of the work services.
    AppState();
    // Stops every job before the parts of the state go.
    ~AppState() { work.jobs.stop_all(); }
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    DocumentServices documents;
    WorkServices work{documents};
    AssistantServices assistant;

    // The loads of the recognition engine and the font set that setup started.
    EngineLoads engine_loads;

    // Fixed at setup: the configuration folder, where the scanners typed by address are kept.
    std::filesystem::path config_dir;

    // How many times the window's web process has ended unasked and the interface was loaded
    // anew; a load after one restores the open documents instead of the launch work.
    std::atomic<unsigned> interface_crashes{0};

    // Heard before each run of recognition that a document asks for pages to be recognised in
    // (a held recognition load goes then); set once after setup, before any command runs, and
    // empty elsewhere.
    std::function<void()> recognition_asked;

    // Behind its own lock.
    Guarded<ThemeMenuItems> theme_items;

    // The window's open of the file named on the command line. Last, so that its thread has
    // ended before any other part goes.
    LaunchOpen launch_open;
};

// The state that setup handed to the shell (Shell::manage_state); null before setup has run.
inline std::shared_ptr<AppState> app_state(const Shell& shell) {
    return std::static_pointer_cast<AppState>(shell.managed_state());
}

// The services of the state, sharing its ownership: a job or a request that keeps them keeps the
// whole state. Null for a null state.
inline std::shared_ptr<DocumentServices> shared_documents(const std::shared_ptr<AppState>& state) {
    if (!state) return nullptr;
    return {state, &state->documents};
}
inline std::shared_ptr<WorkServices> shared_work(const std::shared_ptr<AppState>& state) {
    if (!state) return nullptr;
    return {state, &state->work};
}
inline std::shared_ptr<AssistantServices> shared_assistant(const std::shared_ptr<AppState>& state) {
    if (!state) return nullptr;
    return {state, &state->assistant};
}

}  // namespace velkora
