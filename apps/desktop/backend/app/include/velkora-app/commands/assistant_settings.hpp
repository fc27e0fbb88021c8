#pragma once
// The assistant's settings commands: the view the settings screen shows (never a key), the save
// of edited profiles and typed keys through the policy merge, and the consent to send document
// content to a profile's server.

#include <array>
#include <string_view>

#include "velkora-work/assistant/settings_file.hpp"
#include "velkora-app/commands/command.hpp"

namespace velkora {

struct AssistantServices;

inline constexpr std::array<std::string_view, 4> kSettingsViewKeys{"settings", "hasKey", "forbidCustom", "fields"};

// {"settings": the settings without keys, "hasKey": {id: bool}, "forbidCustom": bool,
//  "fields": [[field, label], …]}
Json ai_settings_view(AssistantServices& assistant);

// The new settings as a save stores them: each profile's key is the typed one (trimmed of white
// space; blank removes it), else the held one of its id while the address keeps its origin, else
// empty; the sent "managed" and "locked" marks are cleared; a consent whose profile changed its
// origin is withdrawn. `unreadable` loses the ids whose key was typed or dropped.
Settings settings_to_save(Settings sent, const StringMap& typed, const Settings& held, UnreadableKeys& unreadable);

namespace commands {
CommandResult ai_settings_get(const Arguments&, CommandContext&);
CommandResult ai_settings_set(const Arguments&, CommandContext&);
CommandResult ai_consent(const Arguments&, CommandContext&);
}  // namespace commands

}  // namespace velkora
