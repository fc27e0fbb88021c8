// The sign-in by device authorization and the sign-out.

#include "velkora-work/platform/sign_in.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-app-base/app_config.hpp"

#include "json_fields.hpp"

namespace velkora::platform {
namespace {

// All five fields are required; the first one that fails its check ends the reading with its
// error.
std::expected<DeviceStart, JsonError> device_start_of(const Json& value) {
    if (!value.is_object()) {
        return std::unexpected(shape_error(fmt::format("invalid type: {}, expected an object", describe_json(value))));
    }
    VELKORA_TRY(auto device, required_string(value, "deviceCode"));
    VELKORA_TRY(auto user, required_string(value, "userCode"));
    VELKORA_TRY(auto url, required_string(value, "verificationUrl"));
    VELKORA_TRY(auto expires, required_unsigned(value, "expiresIn"));
    VELKORA_TRY(auto interval, required_unsigned(value, "interval"));
    return DeviceStart{std::move(device), std::move(user), std::move(url), expires, interval};
}

// The comparison is made unsigned, before the cast, so a number too large for a signed count
// becomes the cap and not a negative time. With a cap of 900, 5 stays 5 and 18446744073709551615
// becomes 900.
std::chrono::seconds capped_seconds(std::uint64_t seconds, std::chrono::seconds cap) {
    return seconds >= static_cast<std::uint64_t>(cap.count())
               ? cap
               : std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

// Stamps the tokens with the time of their arrival and saves them under the account lock, which is
// released before the log is written. If the save fails, the sign-in ends as not signed in,
// although the platform has granted the tokens.
SignInEnd store_granted(const PlatformServices& services, Tokens tokens) {
    tokens.obtained_at = services.now();
    bool stored = false;
    {
        auto account = services.account.lock();
        stored = save_platform_tokens(*account, services.config_dir, tokens);
    }
    if (!stored) return {false, AppError::of(ErrorKind::SignInNotSaved)};
    log_line(services.log, "платформа: вход в аккаунт выполнен");
    return {true, std::nullopt};
}

}  // namespace

std::expected<DeviceStart, PlatformError> start_device_auth(const PlatformClient& client, const Json& body) {
    VELKORA_TRY(auto answer, platform_request(client, "POST", "/device-auth/start", std::nullopt, body));
    auto start = device_start_of(answer);
    // An answer that came but can't be read is reported as a connection error, with the reason in
    // its text.
    if (!start) return std::unexpected(PlatformError::connection("ответ не разобран: " + start.error().text));
    return std::move(*start);
}

// The platform answers "not yet" and "too fast" as API errors. They are turned into ordinary
// outcomes here, so that poll_sign_in keeps polling on them; the remaining errors are passed on as
// errors.
std::expected<PollOutcome, PlatformError> poll_device_auth(const PlatformClient& client, std::string_view device_code) {
    Json body = Json::object();
    body["deviceCode"] = std::string(device_code);
    auto answer = platform_request(client, "POST", "/device-auth/poll", std::nullopt, body);
    if (!answer) {
        if (answer.error().is_api("DEVICE_AUTH_PENDING")) return Pending{};
        if (answer.error().is_api("DEVICE_AUTH_SLOW_DOWN")) return SlowDown{};
        return std::unexpected(std::move(answer.error()));
    }
    VELKORA_TRY(auto tokens, parse_token_response(*answer));
    return tokens;
}

std::expected<void, PlatformError> platform_logout(const PlatformClient& client, std::string_view access_token) {
    VELKORA_TRY_VOID(platform_request(client, "POST", "/app/logout", std::string(access_token), std::nullopt));
    return {};
}

Json device_start_body(const PlatformServices& services) {
    Json body = Json::object();
    body["installationId"] = installation_id(services);
    body["version"] = std::string(kProductVersion);
    return body;
}

// Runs until tokens are granted, an error other than a lost connection comes, or the time is up.
// Nothing is returned when `clock.wait` answers false, which means the wait was broken off and
// there is no result to tell.
std::optional<SignInEnd> poll_sign_in(const PlatformServices& services, const DeviceStart& start,
                                      const PollSpacing& spacing, const PollClock& clock) {
    const PlatformClient client = platform_http_agent(services.config);
    const auto ends = clock.now() + capped_seconds(start.expires_in, spacing.longest);
    // The lower bound is applied after the cap, so an interval of 0 from the platform becomes
    // `spacing.shortest` and doesn't turn the loop into a run of requests without a pause.
    std::chrono::seconds interval = std::max(capped_seconds(start.interval, spacing.longest), spacing.shortest);
    // A poll without connection is tried again; when the time runs out after one, that is told.
    std::optional<PlatformError> unreachable;
    while (true) {
        // A poll that would fall on or after the end isn't sent; the remaining time is waited out
        // and the attempt ends. With 12 seconds to live and an interval of 5, and leaving out the
        // time of the requests, polls go out at 5 and 10, then 10 + 5 >= 12 leads to a last wait
        // of 2.
        if (clock.now() + interval >= ends) {
            if (!clock.wait(std::chrono::duration_cast<std::chrono::seconds>(ends - clock.now()))) return std::nullopt;
            return SignInEnd{
                false, unreachable ? platform_error_text(*unreachable) : AppError::of(ErrorKind::SignInCodeExpired)};
        }
        if (!clock.wait(interval)) return std::nullopt;
        auto outcome = poll_device_auth(client, start.device_code);
        // Cleared after each poll, so the connection error is told at the end only if the very
        // last poll met it; otherwise the code counts as expired.
        unreachable.reset();
        if (!outcome) {
            if (outcome.error().kind == PlatformError::Kind::Connection) {
                unreachable = std::move(outcome.error());
                continue;
            }
            return SignInEnd{false, platform_error_text(outcome.error())};
        }
        // The longer interval holds for the rest of the attempt and grows with each such answer:
        // from 5 with a step of 5 to 10, then to 15.
        if (std::holds_alternative<SlowDown>(*outcome)) interval += spacing.slow_down_step;
        if (auto* tokens = std::get_if<Tokens>(&*outcome)) return store_granted(services, std::move(*tokens));
    }
}

// `error` is present in the payload even without a failure, as null.
Json account_changed(const SignInEnd& end) {
    Json payload = Json::object();
    payload["signedIn"] = end.signed_in;
    payload["error"] = end.error ? Json(end.error->text()) : Json(nullptr);
    return payload;
}

// The tokens are read under the lock, but the request to the platform runs without it, so other
// users of the account don't wait for the network. A refused or failed logout is logged and the
// local tokens are still removed, so signing out works offline too.
void sign_out(const PlatformServices& services) {
    std::optional<Tokens> tokens;
    {
        auto account = services.account.lock();
        tokens = load_platform_tokens(*account, services.config_dir);
    }
    if (tokens) {
        if (auto ended = platform_logout(platform_http_agent(services.config), tokens->access_token); !ended) {
            log_line(services.log,
                     "платформа: выход не подтверждён платформой: " + platform_error_text(ended.error()).text());
        }
    }
    {
        auto account = services.account.lock();
        // Saving no tokens removes both the store's entry and the tokens file.
        save_platform_tokens(*account, services.config_dir, std::nullopt);
    }
    log_line(services.log, "платформа: выход из аккаунта");
}

}  // namespace velkora::platform
