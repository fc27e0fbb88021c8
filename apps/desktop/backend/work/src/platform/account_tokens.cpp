// The sign-in of the platform account: the access token on demand, its renewal, the revoked
// sign-in, and the installation's identity.

#include "velkora-work/platform/account_tokens.hpp"

#include <limits>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/random.hpp"
#include "velkora-app-base/files.hpp"

namespace velkora::platform {
namespace {

// Lower bound for a token's lifetime: an expires_in of 10 counts as 60.
constexpr std::int64_t kShortestLifetime = 60;
// Used in place of an expires_in too large for a signed 64-bit number.
constexpr std::int64_t kUnboundedLifetime = 3600;

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // A sum overflows upwards when both terms are positive and downwards when both are negative,
    // so the sign of b picks the limit.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// Accepts 36 characters in groups of 8-4-4-4-12, with lower-case hex digits only, as
// new_installation_id writes them.
bool is_installation_id(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// A version-4 UUID from the kernel's generator.
std::string new_installation_id() {
    auto bytes = pdf::random_bytes();
    std::array<std::uint8_t, 16> b = bytes ? *bytes : std::array<std::uint8_t, 16>{};
    // The high half of byte 6 becomes the version: 0xff turns into 0x4f.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
    // The top two bits of byte 8 become the variant, binary 10: 0xff turns into 0xbf.
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
    std::string text;
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Two digits a byte put the dashes at positions 8, 13, 18 and 23, where is_installation_id
        // looks for them.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += fmt::format("{:02x}", b[i]);
    }
    return text;
}

}  // namespace

// Makes the request and reads the answer; saving the tokens is left to refresh_platform_sign_in.
std::expected<Tokens, PlatformError> refresh_platform_tokens(const PlatformClient& client,
                                                             std::string_view refresh_token) {
    Json body = Json::object();
    body["refreshToken"] = std::string(refresh_token);
    VELKORA_TRY(auto answer, platform_request(client, "POST", "/app/token/refresh", std::nullopt, body));
    return parse_token_response(answer);
}

std::expected<Tokens, PlatformError> refresh_platform_sign_in(const PlatformServices& services,
                                                              std::string_view refresh_token) {
    // The account lock is taken after the answer has come, so it is not held during network
    // traffic.
    auto tokens = refresh_platform_tokens(platform_http_agent(services.config), refresh_token);
    if (tokens) {
        // Set before saving, because renewal_deadline counts the lifetime from this moment.
        tokens->obtained_at = services.now();
        auto account = services.account.lock();
        save_platform_tokens(*account, services.config_dir, *tokens);
        return tokens;
    }
    // This code alone clears the saved sign-in. A lost connection or another refusal leaves the
    // tokens in place, so a later call can try again.
    if (tokens.error().is_api("INVALID_TOKEN")) {
        auto account = services.account.lock();
        save_platform_tokens(*account, services.config_dir, std::nullopt);
        log_line(services.log, "платформа: сеанс входа отозван платформой, нужно войти снова");
    }
    return tokens;
}

// No value means that the time of issue is unknown; require_platform_access_token then renews at
// once.
std::optional<std::int64_t> renewal_deadline(const Tokens& tokens) {
    if (!tokens.obtained_at) return std::nullopt;
    std::int64_t lifetime = kUnboundedLifetime;
    if (tokens.expires_in <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        lifetime = std::max(static_cast<std::int64_t>(tokens.expires_in), kShortestLifetime);
    }
    // Obtained at 1000 with an expires_in of 10, the token lasts until 1060, and the deadline lies
    // kRenewAhead before that.
    return saturating_add(saturating_add(*tokens.obtained_at, lifetime), -kRenewAhead);
}

std::expected<std::string, AppError> require_platform_access_token(const PlatformServices& services) {
    std::optional<Tokens> tokens;
    {
        // The scope ends the lock before the renewal below, which locks the account itself.
        auto account = services.account.lock();
        tokens = load_platform_tokens(*account, services.config_dir);
    }
    if (!tokens) return std::unexpected(AppError::of(ErrorKind::PlatformNotSignedIn));
    if (const auto deadline = renewal_deadline(*tokens); deadline && services.now() < *deadline) {
        return std::move(tokens->access_token);
    }
    auto renewed = refresh_platform_sign_in(services, tokens->refresh_token);
    if (!renewed) return std::unexpected(platform_error_text(renewed.error()));
    return std::move(renewed->access_token);
}

AppError platform_error_text(const PlatformError& error) {
    // Connection failures are sorted out first; the codes below are compared for the other kind of
    // error.
    if (error.kind == PlatformError::Kind::Connection)
        return AppError::of(ErrorKind::PlatformUnreachable, error.message).with_log_detail(error.detail);
    if (error.code == "INVALID_TOKEN") return AppError::of(ErrorKind::PlatformSessionExpired);
    if (error.code == "DEVICE_AUTH_EXPIRED") return AppError::of(ErrorKind::SignInCodeExpired);
    if (error.code == "DEVICE_AUTH_DENIED") return AppError::of(ErrorKind::SignInDenied);
    return AppError::of(ErrorKind::PlatformRefused, error.message);
}

std::string installation_id(const PlatformServices& services) {
    const std::filesystem::path file = services.config_dir / kInstallationFileName;
    // Held over both reading and writing, so two callers sharing this account lock cannot each
    // create an identity.
    auto account = services.account.lock();
    if (auto text = read_file(file)) {
        std::string_view id = *text;
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.remove_suffix(1);
        // Text of any other form is not used; a new identity is written over it.
        if (is_installation_id(id)) return std::string(id);
    }
    std::string id = new_installation_id();
    // A failed write is not reported: the caller still gets the new identity, but it is not kept
    // for the next call.
    if (make_folders(services.config_dir, kPrivateFolderMode))
        (void)write_file_safely(file, id + "\n", kPrivateFileWrite);
    return id;
}

}  // namespace velkora::platform
