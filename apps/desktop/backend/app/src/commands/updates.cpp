/*
 * Checks for and installs updates of the Linux package through the updater service. Installing
 * first reads the key setting from the policy files, then hands it with the update's details to
 * install_update, whose error becomes the command's answer.
 */
#include "velkora-app/commands/updates.hpp"

#include "velkora-expected/try.hpp"
#include "velkora-work/updates/linux_update.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/commands/dispatcher.hpp"
#include "velkora-app/commands/shell_info.hpp"

namespace velkora::commands {

CommandResult update_check_linux(const Arguments&, CommandContext& ctx) { return ctx.services.updater.check(); }

CommandResult update_install_linux(const Arguments& args, CommandContext& ctx) {
    // The details come from the caller's arguments; no new check is made here.
    const UpdateInfo info = args.update_info("info");
    AppState& state = *ctx.state;
    const std::optional<std::string> key_setting = policy_update_key(policy_candidates(ctx.shell.paths()),
                                                                     *state.documents.log_sink);
    VELKORA_TRY_VOID(
        install_update(ctx.services.updater, state.work.jobs, ctx.shell, state.documents.log_sink, info, key_setting));
    return Json(nullptr);
}

}  // namespace velkora::commands
