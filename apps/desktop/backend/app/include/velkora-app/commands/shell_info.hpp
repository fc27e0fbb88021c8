#pragma once
// Small synchronous commands of the shell: version and build facts, the notices file, links,
// notes of the page, the window theme and the administrator's update switch.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-app-base/app_config.hpp"
#include "velkora-app-base/app_paths.hpp"
#include "velkora-app/commands/command.hpp"

namespace velkora {

inline constexpr std::string_view kNoticesMissingText = "Файл THIRD-PARTY-NOTICES.txt не найден рядом с программой.";

// The target system of this build; its processor is build_arch() (velkora-app-base/app_config.hpp).
inline constexpr std::string_view kBuildOs = "linux";

// Null when the link may be opened: it begins with one of kLinkPrefixes (byte for byte) and holds
// no blank, quotation mark, apostrophe or line feed. Else LinkRefused with the link.
std::optional<AppError> refuse_link(std::string_view link);

// The administrator's policy files, in the order they are read: ai-policy.json in the resource
// folder, then in the machine-wide folder.
std::vector<std::filesystem::path> policy_candidates(const PathResolver& paths);

namespace commands {
CommandResult app_version(const Arguments&, CommandContext&);
CommandResult build_info(const Arguments&, CommandContext&);
CommandResult third_party_notices(const Arguments&, CommandContext&);
CommandResult open_url(const Arguments&, CommandContext&);
CommandResult ui_note(const Arguments&, CommandContext&);
CommandResult set_theme(const Arguments&, CommandContext&);
CommandResult update_disabled(const Arguments&, CommandContext&);
}  // namespace commands

}  // namespace velkora
