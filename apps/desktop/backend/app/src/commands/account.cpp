// The sign-in to the platform account and the sign-out. A start asks the platform for a code,
// then polls on the account's job until the user has confirmed it on the platform's page; the
// job ends with "account-changed".

#include <fmt/format.h>

#include "velkora/app_state.hpp"
#include "velkora/commands/dispatcher.hpp"
#include "velkora/commands/platform_ai.hpp"
#include "velkora/commands/shell_info.hpp"
#include "velkora/shell.hpp"

namespace velkora {
namespace {

const JobKey& sign_in_key() {
    static const JobKey key{JobArea::Account, "sign-in"};
    return key;
}

// Forgets the page of the attempt `serial` unless a newer one has begun.
void end_attempt(AppState& state, std::uint64_t serial) {
    auto attempt = state.sign_in.lock();
    if (attempt->serial == serial) attempt->verification_url.reset();
}

JobBody polls(std::shared_ptr<AppState> state, platform::PlatformConfig config, platform::PollSpacing spacing,
              platform::DeviceStart start, std::uint64_t serial) {
    return [state = std::move(state), config = std::move(config), spacing, start = std::move(start),
            serial](JobContext& job) {
        const platform::PlatformServices services{config,      state->config_dir, state->account,
                                                  state->ai_settings, *state->ai_keys, *state->log_sink};
        const platform::PollClock clock{[&job](std::chrono::seconds wait) { return job.pause(wait); }};
        const auto end = platform::poll_sign_in(services, start, spacing, clock);
        end_attempt(*state, serial);
        if (end) job.progress.send(platform::account_changed(*end));
    };
}

}  // namespace

namespace commands {

CommandResult account_sign_in_start(const Arguments&, CommandContext& ctx) {
    AppState& state = *ctx.state;
    state.jobs.stop(sign_in_key());
    const std::uint64_t serial = [&] {
        auto attempt = state.sign_in.lock();
        attempt->verification_url.reset();
        return ++attempt->serial;
    }();
    const auto services = platform_services(ctx);
    auto start = platform::start_device_auth(platform::platform_http_agent(services.config),
                                             platform::device_start_body(services));
    if (!start) return std::unexpected(platform::platform_error_text(start.error()));
    {
        auto attempt = state.sign_in.lock();
        if (attempt->serial == serial) attempt->verification_url = start->verification_url;
    }
    Json result = Json::object();
    result["userCode"] = start->user_code;
    result["verificationUrl"] = start->verification_url;
    result["expiresIn"] = start->expires_in;
    result["interval"] = start->interval;
    const JobBody body = polls(ctx.state, ctx.services.platform, ctx.services.sign_in_spacing, *start, serial);
    auto started = state.jobs.start(sign_in_key(), ctx.shell, state.log_sink, body);
    if (!started && started.error().kind == JobStartError::Kind::AlreadyRunning) {
        // A start made meanwhile: this newer one ends it.
        state.jobs.stop(sign_in_key());
        started = state.jobs.start(sign_in_key(), ctx.shell, state.log_sink, body);
    }
    if (!started) {
        end_attempt(state, serial);
        return std::unexpected(AppError::of(
            ErrorKind::System, started.error().kind == JobStartError::Kind::ThreadRefused ? started.error().detail
                                                                                          : "вход уже идёт"));
    }
    return result;
}

CommandResult account_sign_in_open(const Arguments&, CommandContext& ctx) {
    const std::optional<std::string> url = ctx.state->sign_in.lock()->verification_url;
    if (!url) return std::unexpected(AppError::of(ErrorKind::SignInNotStarted));
    if (auto refusal = refuse_link(*url)) return std::unexpected(std::move(*refusal));
    if (auto opened = ctx.shell.open_uri(*url); !opened) {
        return std::unexpected(AppError::of(ErrorKind::BrowserNotOpened, opened.error()));
    }
    return Json(nullptr);
}

CommandResult account_sign_in_cancel(const Arguments&, CommandContext& ctx) {
    AppState& state = *ctx.state;
    state.jobs.request_stop(sign_in_key());
    state.sign_in.lock()->verification_url.reset();
    return Json(nullptr);
}

CommandResult account_sign_out(const Arguments&, CommandContext& ctx) {
    platform::sign_out(platform_services(ctx));
    ProgressEmitter(ctx.shell, JobArea::Account).send(platform::account_changed({false, std::nullopt}));
    return Json(nullptr);
}

}  // namespace commands
}  // namespace velkora
