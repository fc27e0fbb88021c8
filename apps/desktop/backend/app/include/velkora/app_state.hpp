#pragma once
// The one application state, created at the end of setup and handed to every command: the
// services of the layers below (velkora/work/services.hpp, velkora/documents/services.hpp) and
// what only the application keeps, its folders, the assistant's policies, settings and chats and
// the theme's menu items. Code below the commands takes the services it needs, never this state.
//
// Parts fixed at setup are plain members, read without a lock. Every part that changes after
// setup sits behind its own lock (Guarded); no lock covers the whole state, and a command takes
// only the locks of the parts it touches. The documents lock guards only the list of tabs; each
// document has a lock of its own in its session (documents/session.hpp). Lock order: a
// document's lock, then the documents lock, then a document's summary lock; a document's lock
// before the PDFium lock, never the reverse; the documents lock, then the comparisons lock; the
// PDFium error lock before the recognition error lock; the log lock (inside LogSink) is always
// innermost. Worker threads keep clones of the shared handles they need and hold no lock of the
// state while they work.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "velkora-ai/chat.hpp"
#include "velkora-ai/key_store.hpp"
#include "velkora/ai_policy.hpp"
#include "velkora/assistant/settings_file.hpp"
#include "velkora/guarded.hpp"
#include "velkora/menu.hpp"
#include "velkora/pending/assistant.hpp"
#include "velkora/shell.hpp"
#include "velkora/work/services.hpp"

namespace velkora {

// The assistant's settings with the ids of the keys the key store could not be asked for.
struct AiSettingsState {
    Settings settings;
    UnreadableKeys unreadable_keys;
};

struct AppState : WorkServices {
    // Stops every job before the parts of the state go.
    ~AppState() override { jobs.stop_all(); }

    // Fixed at setup.
    std::filesystem::path config_dir;
    std::filesystem::path data_dir;
    std::vector<Policy> ai_policies;
    std::shared_ptr<ai::KeyStore> ai_keys;

    // How many times the window's web process has ended unasked and the interface was loaded
    // anew; a load after one restores the open documents instead of the launch work.
    std::atomic<unsigned> interface_crashes{0};

    // Each behind its own lock.
    Guarded<AiSettingsState> ai_settings;
    Guarded<std::map<std::string, ai::Chat>> ai_chats;
    Guarded<ThemeMenuItems> theme_items;
};

// The state that setup handed to the shell (Shell::manage_state); null before setup has run.
inline std::shared_ptr<AppState> app_state(const Shell& shell) {
    return std::static_pointer_cast<AppState>(shell.managed_state());
}

}  // namespace velkora
