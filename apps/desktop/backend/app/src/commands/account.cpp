// The sign-in to the platform account and the sign-out. A start asks the platform for a code
// and polls on the account's job (velkora-work/platform/sign_in_job.hpp) until the user has confirmed
// it on the platform's page; the job ends with "account-changed".

#include "velkora-expected/try.hpp"
#include "velkora-app-base/shell.hpp"
#include "velkora-work/platform/sign_in_job.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/commands/dispatcher.hpp"
#include "velkora-app/commands/platform_ai.hpp"
#include "velkora-app/commands/shell_info.hpp"

namespace velkora::commands {

CommandResult account_sign_in_start(const Arguments&, CommandContext& ctx) {
    AppState& state = *ctx.state;
    VELKORA_TRY(auto start, platform::start_sign_in(ctx.shell, state.work.jobs, state.documents.log_sink,
                                                    shared_assistant(ctx.state), ctx.services.platform,
                                                    ctx.services.sign_in_spacing));
    Json result = Json::object();
    result["userCode"] = start.user_code;
    result["verificationUrl"] = start.verification_url;
    result["expiresIn"] = start.expires_in;
    result["interval"] = start.interval;
    return result;
}

CommandResult account_sign_in_open(const Arguments&, CommandContext& ctx) {
    const std::optional<std::string> url = ctx.state->assistant.sign_in.lock()->verification_url;
    if (!url) return std::unexpected(AppError::of(ErrorKind::SignInNotStarted));
    if (auto refusal = refuse_link(*url)) return std::unexpected(std::move(*refusal));
    VELKORA_TRY_VOID(ctx.shell.open_uri(*url));
    return Json(nullptr);
}

CommandResult account_sign_in_cancel(const Arguments&, CommandContext& ctx) {
    platform::cancel_sign_in(ctx.state->work.jobs, ctx.state->assistant);
    return Json(nullptr);
}

CommandResult account_sign_out(const Arguments&, CommandContext& ctx) {
    platform::sign_out(platform_services(ctx));
    ProgressEmitter(ctx.shell, JobArea::Account).send(platform::account_changed({false, std::nullopt}));
    return Json(nullptr);
}

}  // namespace velkora::commands
