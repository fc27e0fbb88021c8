#pragma once
// The commands of the maker's AI platform and of its account, the profile test and the model
// list, and the platform services a command body hands to the work layer.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-work/platform/platform_ai.hpp"
#include "velkora-work/platform/sign_in.hpp"
#include "velkora-app/commands/command.hpp"

namespace velkora {

struct AssistantServices;

// The keys of the records these commands answer and send.
inline constexpr std::array<std::string_view, 3> kPlatformModelsKeys{"models", "current", "pinned"};
inline constexpr std::array<std::string_view, 2> kPlatformModelKeys{"id", "default"};
inline constexpr std::array<std::string_view, 4> kSignInStartKeys{"userCode", "verificationUrl", "expiresIn",
                                                                  "interval"};
inline constexpr std::array<std::string_view, 2> kAccountChangedKeys{"signedIn", "error"};

// The platform services of the command's state and services; valid while the body runs.
platform::PlatformServices platform_services(CommandContext& context);

// The profile with the key to use: the typed one trimmed of white space when it is not blank,
// else the key of the stored profile with the same id while both addresses have one origin,
// else none. The key inside the profile argument is never used.
Profile resolve_profile_key(AssistantServices& assistant, Profile profile, const std::optional<std::string>& typed);

// "Баланс ИИ: {amount, two decimals} {currency}", "RUB" shown as "₽", every "." then a ",".
std::string balance_text(const ai::PlatformBalance& balance);

namespace commands {
CommandResult ai_profile_test(const Arguments&, CommandContext&);
CommandResult ai_models(const Arguments&, CommandContext&);
CommandResult ai_platform_models(const Arguments&, CommandContext&);
CommandResult ai_platform_model_set(const Arguments&, CommandContext&);
CommandResult ai_platform_balance(const Arguments&, CommandContext&);
CommandResult account_sign_in_start(const Arguments&, CommandContext&);
CommandResult account_sign_in_open(const Arguments&, CommandContext&);
CommandResult account_sign_in_cancel(const Arguments&, CommandContext&);
CommandResult account_sign_out(const Arguments&, CommandContext&);
}  // namespace commands

}  // namespace velkora
