#pragma once
// What the assistant keeps of the application: its folders, the administrator's policies, the
// profiles' key store, its settings and chats, and the platform account with its pending sign-in.
// The application state holds these beside the document and work services
// (velkora-app/app_state.hpp); the assistant's commands and its turns take them.
//
// Parts fixed at setup are plain members, read without a lock; every part that changes after
// setup sits behind its own lock. Lock order: the chat-store lock before the job registry's, and a
// document's lock released before the chat store's is taken; the settings lock alone; the account
// lock never held across a request.

#include <filesystem>
#include <memory>
#include <vector>

#include "velkora-ai/key_store.hpp"
#include "velkora-app-base/guarded.hpp"
#include "velkora-app-base/log.hpp"
#include "velkora-work/ai_policy.hpp"
#include "velkora-work/assistant/chat_views.hpp"
#include "velkora-work/assistant/settings_file.hpp"
#include "velkora-work/platform/platform_ai.hpp"
#include "velkora-work/platform/sign_in.hpp"

namespace velkora {

struct AssistantServices {
    // Fixed at setup: the configuration folder (ai.json, the platform's tokens and the
    // installation's identity) and the data folder (the chats in ai/chats).
    std::filesystem::path config_dir;
    std::filesystem::path data_dir;
    std::vector<Policy> policies;
    std::shared_ptr<ai::KeyStore> keys;

    // Each behind its own lock.
    Guarded<AiSettingsState> settings;
    Guarded<ChatStore> chats;
    // The platform account's tokens: the account lock, never held across a request.
    Guarded<platform::AccountStore> account;
    // The pending sign-in to the platform, whose polls run as the job of the account.
    Guarded<platform::SignInAttempt> sign_in;
};

// The platform services over the assistant's parts, the platform's configuration and the log;
// valid while all three live.
platform::PlatformServices platform_services(AssistantServices& assistant, const platform::PlatformConfig& config,
                                             LogSink& log);

}  // namespace velkora
