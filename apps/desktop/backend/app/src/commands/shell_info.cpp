/*
 * Answers the page's questions about the build and its licences, and passes links, notes and the
 * theme on to the shell, the log and the menu items. A link goes through refuse_link before the
 * shell sees it. policy_candidates gives the places to look for policy files, which
 * update_disabled reads to see whether updates are turned off.
 */
#include "velkora-app/commands/shell_info.hpp"

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-app-base/shell.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/build_facts.hpp"

namespace velkora {
namespace fs = std::filesystem;

// Returns nullopt for a link that may be opened. It must begin with one of kLinkPrefixes, compared
// case-sensitively, and contain no space, quote or newline anywhere.
std::optional<AppError> refuse_link(std::string_view link) {
    bool allowed = false;
    for (std::string_view prefix : kLinkPrefixes) allowed = allowed || link.starts_with(prefix);
    if (allowed && link.find_first_of(" \"'\n") == std::string_view::npos) return std::nullopt;
    return AppError::of(ErrorKind::LinkRefused, link);
}

std::vector<fs::path> policy_candidates(const PathResolver& paths) {
    std::optional<fs::path> resources;
    // Without a resource folder `resources` stays empty, and the machine folder is still passed
    // on.
    if (auto folder = paths.resource_folder()) resources = std::move(*folder);
    return policy_file_paths(resources, paths.machine_folder());
}

namespace commands {
namespace {

// lossy_utf8 alters malformed input, so text that comes back unchanged was well formed.
bool is_well_formed_utf8(const std::string& bytes) { return lossy_utf8(bytes) == bytes; }

}  // namespace

CommandResult app_version(const Arguments&, CommandContext&) { return Json(std::string(kProductVersion)); }

CommandResult build_info(const Arguments&, CommandContext&) {
    Json info = Json::object();
    info["version"] = std::string(kProductVersion);
    info["commit"] = std::string(kBuildCommit);
    info["built"] = std::string(kBuildDate);
    info["os"] = std::string(kBuildOs);
    info["arch"] = std::string(build_arch());
    return info;
}

CommandResult third_party_notices(const Arguments&, CommandContext& ctx) {
    if (auto folder = ctx.shell.paths().resource_folder()) {
        auto text = read_file(*folder / kNoticesFileName);
        if (text && is_well_formed_utf8(*text)) return Json(std::move(*text));
    }
    // Reached when the folder is unknown, the file cannot be read or its text is not UTF-8.
    return Json(std::string(kNoticesMissingText));
}

CommandResult open_url(const Arguments& args, CommandContext& ctx) {
    const std::string& url = args.string("url");
    if (auto refusal = refuse_link(url)) return std::unexpected(std::move(*refusal));
    VELKORA_TRY_VOID(ctx.shell.open_uri(url));
    return Json(nullptr);
}

CommandResult ui_note(const Arguments& args, CommandContext& ctx) {
    log_line(*ctx.state->documents.log_sink,
             fmt::format("окно: {}", first_code_points(args.string("text"), kUiNoteMaxChars)));
    return Json(nullptr);
}

CommandResult set_theme(const Arguments& args, CommandContext& ctx) {
    const std::string& theme = args.string("theme");
    {
        // The lock on the items ends with this block, before the window is touched.
        auto items = ctx.state->theme_items.lock();
        for (const auto& [name, item] : *items) item->set_checked(name == theme);
    }
    // Any name other than "dark" and "light" follows the system.
    const WindowTheme window = theme == "dark"    ? WindowTheme::Dark
                               : theme == "light" ? WindowTheme::Light
                                                  : WindowTheme::System;
    ctx.shell.set_window_theme(window);
    return Json(nullptr);
}

CommandResult update_disabled(const Arguments&, CommandContext& ctx) {
    for (const TrustedPolicy& policy : trusted_policy_objects(policy_candidates(ctx.shell.paths()))) {
        const auto it = policy.object.find("updatesDisabled");
        // One policy with a true value is enough. The type is checked before the value is read, so
        // the string "true" does not count.
        if (it != policy.object.end() && it->is_boolean() && it->get<bool>()) return Json(true);
    }
    return Json(false);
}

}  // namespace commands
}  // namespace velkora
