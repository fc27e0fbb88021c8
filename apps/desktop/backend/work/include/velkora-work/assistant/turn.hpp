#pragma once
// One turn of the assistant. Its start checks the profile and the consent under the settings
// lock; then, in one hold of the chat-store lock, it refuses a chat that is still answering,
// records the user's message and starts the job of the chat. The job runs the engine with no lock
// held; at its end it writes a changed server adaptation back into the settings (the settings
// lock alone) and records the turn in the chat under the chat-store lock, saving the chat once
// and sending the last "ai-event" before it releases that lock.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-ai/client.hpp"
#include "velkora-json/json_text.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-work/ai_policy.hpp"
#include "velkora-work/assistant/turn_context.hpp"

namespace velkora {

class Shell;
struct AssistantServices;
struct WorkServices;

// The server's name in a consent question for the maker's platform.
inline constexpr std::string_view kPlatformServerLabel = "платформа Велкора (ООО «Толване»)";
// The error a failure escaping the engine becomes.
inline constexpr std::string_view kTurnInternalError = "внутренняя ошибка ассистента";

// The profile `wanted`, or else the active one, else the first. Error: AssistantNoProfile.
std::expected<Profile, AppError> chosen_profile(const Settings& settings, const std::optional<std::string>& wanted);

// Under the settings lock: the chosen profile, which must have an address and a model unless it
// is the platform's, and the consent to send to its server, which a server on this computer does
// not need. Errors: AssistantNoProfile, AssistantNotConfigured, ConsentNeeded with the server.
std::expected<Profile, AppError> turn_profile(AssistantServices& assistant, const std::optional<std::string>& wanted);

// What a turn starts with; the chat's conversation and its proposal counter are read at the start.
struct TurnRequest {
    std::string chat;
    std::string text;
    Profile profile;
    TurnMaterial material;
    // The platform's test roots for a platform profile; the defaults for any other.
    ai::ClientOptions client_options;
};

// Starts the turn as the job of its chat and answers the chat's view with the turn running.
// Errors: ChatNotOpen, AssistantBusy while a turn of the chat runs, AssistantStartFailed when the
// job cannot start (the chat is then as it was). The job keeps both services while it runs.
std::expected<Json, AppError> start_turn(Shell& shell, std::shared_ptr<WorkServices> work,
                                         std::shared_ptr<AssistantServices> assistant, TurnRequest request);

}  // namespace velkora
