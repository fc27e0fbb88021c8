#pragma once
// The platform account's sign-in: its tokens in the key store (the entry "tokens" of the service
// "ru.tolvane.velkora.account"; "tokens.json" of the configuration folder, left by earlier
// installations, is only read, and deleted once the store holds tokens), a usable access token on
// demand, renewed five minutes before it runs out, and the installation's identity.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-work/platform/client.hpp"
#include "velkora-work/platform/platform_ai.hpp"

namespace velkora::platform {

inline constexpr std::string_view kAccountService = "ru.tolvane.velkora.account";
inline constexpr std::string_view kTokensEntry = "tokens";
inline constexpr std::string_view kTokensFileName = "tokens.json";
inline constexpr std::string_view kInstallationFileName = "installation-id";
// The access token is renewed this many seconds before it runs out.
inline constexpr std::int64_t kRenewAhead = 300;

struct Tokens {
    std::string access_token;
    std::string refresh_token;
    std::uint64_t expires_in = 0;
    std::optional<std::string> customer_id;
    std::optional<std::int64_t> obtained_at;

    friend bool operator==(const Tokens&, const Tokens&) = default;
};

// The tokens of a JSON object: "accessToken" and "refreshToken" strings required; "expiresIn" a
// whole number (0 when missing), "customerId" a string, "obtainedAt" a signed whole number, both
// null or missing for none; other members ignored. Error: the reader's English description.
std::expected<Tokens, JsonError> tokens_from_json(const Json& value);
// One JSON object as text, white space around it allowed; a repeated member is an error.
std::expected<Tokens, JsonError> tokens_from_text(std::string_view text);
// Compact JSON, the five members in order, absent ones null.
std::string tokens_text(const Tokens& tokens);

// The stored tokens: the key store's entry when it holds valid tokens, else those of
// tokens.json; none when neither does. Never writes. Call with the account lock held.
std::optional<Tokens> load_platform_tokens(AccountStore& store, const std::filesystem::path& config_dir);
// With tokens: stores them and, once stored, deletes tokens.json; false when the key store refused
// them (tokens.json is then kept). Without: removes the entry and tokens.json; always true.
// Call with the account lock held.
bool save_platform_tokens(AccountStore& store, const std::filesystem::path& config_dir,
                          const std::optional<Tokens>& tokens);

// The tokens of a platform answer; Connection "ответ не разобран: {}" when it holds none.
std::expected<Tokens, PlatformError> parse_token_response(const Json& value);

// POST /app/token/refresh with the refresh token.
std::expected<Tokens, PlatformError> refresh_platform_tokens(const PlatformClient& client,
                                                             std::string_view refresh_token);

// New tokens for the refresh token, stamped with the services' clock and stored. A refusal with
// INVALID_TOKEN removes the stored tokens and logs that the sign-in was revoked; other failures
// keep them.
std::expected<Tokens, PlatformError> refresh_platform_sign_in(const PlatformServices& services,
                                                              std::string_view refresh_token);

// When the tokens need renewing: obtainedAt + lifetime - 300, the lifetime being expiresIn but at
// least 60 (3600 for a value beyond the signed 64-bit range); none without obtainedAt.
std::optional<std::int64_t> renewal_deadline(const Tokens& tokens);

// The access token of the signed-in account, renewed first when due. Error: the sign-in's text
// for the user (PlatformNotSignedIn, or platform_error_text of the renewal's failure).
std::expected<std::string, AppError> require_platform_access_token(const PlatformServices& services);

// The platform account error as the user reads it: PlatformUnreachable with the cause,
// PlatformSessionExpired, SignInCodeExpired, SignInDenied, or PlatformRefused with the platform's
// message.
AppError platform_error_text(const PlatformError& error);

// A random identifier of this installation, kept in "installation-id" of the configuration folder
// and made on first use. While the file cannot be written, each call makes a new one.
std::string installation_id(const PlatformServices& services);

}  // namespace velkora::platform
