#pragma once
// The sign-in to the platform account by device authorization: the platform hands out a code,
// the user confirms it on the platform's page, and the polls of the attempt bring the tokens.
// Also the sign-out request.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "velkora-work/platform/account_tokens.hpp"
#include "velkora-work/platform/client.hpp"

namespace velkora::platform {

struct DeviceStart {
    std::string device_code;
    std::string user_code;
    std::string verification_url;
    std::uint64_t expires_in = 0;
    std::uint64_t interval = 0;

    friend bool operator==(const DeviceStart&, const DeviceStart&) = default;
};

struct Pending {};
struct SlowDown {};
using PollOutcome = std::variant<Tokens, Pending, SlowDown>;

// POST /device-auth/start with the body; Connection "ответ не разобран: {}" for an answer that
// lacks one of its five members.
std::expected<DeviceStart, PlatformError> start_device_auth(const PlatformClient& client, const Json& body);
// POST /device-auth/poll: the tokens, or exactly DEVICE_AUTH_PENDING / DEVICE_AUTH_SLOW_DOWN;
// every other refusal is the error.
std::expected<PollOutcome, PlatformError> poll_device_auth(const PlatformClient& client, std::string_view device_code);
// POST /app/logout with the access token.
std::expected<void, PlatformError> platform_logout(const PlatformClient& client, std::string_view access_token);

// The body of a start: this installation and the program's version.
Json device_start_body(const PlatformServices& services);

// How the polls of an attempt are spaced: never sooner than max(interval, shortest) after the
// previous one, `slow_down_step` longer after each SlowDown, and none after min(expiresIn,
// longest) from the start.
struct PollSpacing {
    std::chrono::seconds shortest{5};
    std::chrono::seconds slow_down_step{5};
    std::chrono::seconds longest{1800};
};

// What the polls wait with: `wait` sleeps (false when the attempt was stopped), `now` tells the
// time passed. Tests give both.
struct PollClock {
    std::function<bool(std::chrono::seconds)> wait;
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

// How an attempt ended: signed in, refused or run out (the error), or stopped (no outcome).
struct SignInEnd {
    bool signed_in = false;
    std::optional<AppError> error;
};

// Polls the attempt until it ends. Granted tokens are stamped with the services' clock and
// stored under the account lock (SignInNotSaved when the key store refuses them); a poll without
// connection (or without a usable answer) is tried again at the next interval; the platform's
// refusal ends the attempt with platform_error_text; the end of its time with SignInCodeExpired,
// or with the connection failure of the last poll. None when `clock.wait` reported a stop.
std::optional<SignInEnd> poll_sign_in(const PlatformServices& services, const DeviceStart& start,
                                      const PollSpacing& spacing, const PollClock& clock);

// The pending attempt as the commands keep it: the page to confirm the code on, and a number
// that tells one attempt from the next.
struct SignInAttempt {
    std::uint64_t serial = 0;
    std::optional<std::string> verification_url;
};

// The "account-changed" payload: {"signedIn": bool, "error": text or null}.
Json account_changed(const SignInEnd& end);

// Asks the platform to end the sign-in when tokens are stored (a failure is only logged), then
// removes the stored tokens.
void sign_out(const PlatformServices& services);

}  // namespace velkora::platform
