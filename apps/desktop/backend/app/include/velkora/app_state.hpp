#pragma once
// The one application state, created at the end of setup and handed to every command: the
// services of the layers below (velkora/work/services.hpp, velkora/documents/services.hpp) and
// what only the application keeps, its folders, the assistant's policies, settings and chats and
// the theme's menu items. Code below the commands takes the services it needs, never this state.
//
// Parts fixed at setup are plain members, read without a lock; the engines arrive from their
// loads at start-up and are then fixed (velkora/awaited.hpp), and a read waits for its load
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
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "velkora-ai/key_store.hpp"
#include "velkora/ai_policy.hpp"
#include "velkora/assistant/chat_views.hpp"
#include "velkora/assistant/settings_file.hpp"
#include "velkora/engine_loads.hpp"
#include "velkora/guarded.hpp"
#include "velkora/launch_open.hpp"
#include "velkora/menu.hpp"
#include "velkora/platform/platform_ai.hpp"
#include "velkora/platform/sign_in.hpp"
#include "velkora/shell.hpp"
#include "velkora/work/services.hpp"

namespace velkora {

struct AppState : WorkServices {
    // Stops every job before the parts of the state go.
    ~AppState() override { jobs.stop_all(); }

    // The loads of the recognition engine and the font set that setup started.
    EngineLoads engine_loads;

    // Fixed at setup.
    std::filesystem::path config_dir;
    std::filesystem::path data_dir;
    std::vector<Policy> ai_policies;
    std::shared_ptr<ai::KeyStore> ai_keys;

    // How many times the window's web process has ended unasked and the interface was loaded
    // anew; a load after one restores the open documents instead of the launch work.
    std::atomic<unsigned> interface_crashes{0};

    // Heard before each run of recognition that a document asks for pages to be recognised in
    // (a held recognition load goes then); set once after setup, before any
    // command runs, and empty elsewhere.
    std::function<void()> recognition_asked;
    void recognise_pages(Shell& shell, OpenDocument& document,
                         const std::vector<std::uint64_t>& pages) override {
        if (recognition_asked && !pages.empty()) recognition_asked();
        WorkServices::recognise_pages(shell, document, pages);
    }

    // Each behind its own lock.
    Guarded<AiSettingsState> ai_settings;
    Guarded<ChatStore> ai_chats;
    // The platform account's tokens: the account lock, never held across a request.
    Guarded<platform::AccountStore> account;
    // The pending sign-in to the platform, whose polls run as the job of the account.
    Guarded<platform::SignInAttempt> sign_in;
    Guarded<ThemeMenuItems> theme_items;

    // The window's open of the file named on the command line. Last, so that its thread has
    // ended before any other part goes.
    LaunchOpen launch_open;
};

// The state that setup handed to the shell (Shell::manage_state); null before setup has run.
inline std::shared_ptr<AppState> app_state(const Shell& shell) {
    return std::static_pointer_cast<AppState>(shell.managed_state());
}

}  // namespace velkora
