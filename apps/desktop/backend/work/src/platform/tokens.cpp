// The account's tokens as JSON, and where they are kept.

#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-work/platform/account_tokens.hpp"

#include "json_fields.hpp"

namespace velkora::platform {
namespace {

std::filesystem::path tokens_file(const std::filesystem::path& config_dir) { return config_dir / kTokensFileName; }

// The error code overload keeps `remove` from throwing; a file that is missing or can't be deleted
// is passed over.
void delete_tokens_file(const std::filesystem::path& config_dir) {
    std::error_code ignored;
    std::filesystem::remove(tokens_file(config_dir), ignored);
}

}  // namespace

// Reads both the platform's answer and the stored text. The two tokens are required; the other
// fields keep the defaults of `Tokens` when absent, but a field that is there with a wrong type or
// range fails the whole reading.
std::expected<Tokens, JsonError> tokens_from_json(const Json& value) {
    if (!value.is_object()) {
        return std::unexpected(
            shape_error(fmt::format("invalid type: {}, expected the tokens object", describe_json(value))));
    }
    Tokens tokens;
    VELKORA_TRY(auto access, required_string(value, "accessToken"));
    VELKORA_TRY(auto refresh, required_string(value, "refreshToken"));
    tokens.access_token = std::move(access);
    tokens.refresh_token = std::move(refresh);
    if (const Json* expires = present(value, "expiresIn")) {
        const auto seconds = json_unsigned(*expires);
        if (!seconds)
            return std::unexpected(
                shape_error(fmt::format("invalid value: {} for `expiresIn`", describe_json(*expires))));
        tokens.expires_in = *seconds;
    }
    if (const Json* customer = present(value, "customerId")) {
        if (!customer->is_string()) {
            return std::unexpected(
                shape_error(fmt::format("invalid type: {} for `customerId`", describe_json(*customer))));
        }
        tokens.customer_id = customer->get<std::string>();
    }
    if (const Json* obtained = present(value, "obtainedAt")) {
        // The library keeps large positive integers as unsigned, and reading one above the signed
        // maximum as `int64_t` would wrap to a negative time. So 9223372036854775807 is accepted
        // and 9223372036854775808 refused; fractions are refused as well.
        const bool in_range = obtained->is_number_integer() &&
                              (obtained->is_number_unsigned()
                                   ? obtained->get<std::uint64_t>() <=
                                         static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                                   : true);
        if (!in_range)
            return std::unexpected(
                shape_error(fmt::format("invalid value: {} for `obtainedAt`", describe_json(*obtained))));
        tokens.obtained_at = obtained->get<std::int64_t>();
    }
    return tokens;
}

std::expected<Tokens, JsonError> tokens_from_text(std::string_view text) {
    VELKORA_TRY(auto value, parse_json_strict(text));
    return tokens_from_json(value);
}

// The keys must stay the same as those tokens_from_json reads, or saved sessions could no longer
// be loaded. Unset optional values are written as null.
std::string tokens_text(const Tokens& tokens) {
    Json object = Json::object();
    object["accessToken"] = tokens.access_token;
    object["refreshToken"] = tokens.refresh_token;
    object["expiresIn"] = tokens.expires_in;
    object["customerId"] = tokens.customer_id ? Json(*tokens.customer_id) : Json(nullptr);
    object["obtainedAt"] = tokens.obtained_at ? Json(*tokens.obtained_at) : Json(nullptr);
    return dump_json(object);
}

// The key store comes first, then the file. Tokens in the store that are missing, empty or
// unreadable don't end the search, so a session still kept in the file is found. With neither
// usable, nothing is returned, the same as being signed out.
std::optional<Tokens> load_platform_tokens(AccountStore& store, const std::filesystem::path& config_dir) {
    if (store.keys) {
        // Three cases are told apart before parsing: the store failed, it has no such entry, or
        // the entry is empty.
        if (auto secret = store.keys->get(kTokensEntry); secret && *secret && !(*secret)->empty()) {
            if (auto tokens = tokens_from_text(**secret)) return std::move(*tokens);
        }
    }
    auto text = read_file(tokens_file(config_dir));
    if (!text) return std::nullopt;
    auto tokens = tokens_from_text(*text);
    if (!tokens) return std::nullopt;
    return std::move(*tokens);
}

// New tokens go to the key store alone; the file is only read or deleted here. False means that
// there is no store or that it refused the tokens. Saving nothing is a removal: it clears both
// places and answers true whatever the removals report.
bool save_platform_tokens(AccountStore& store, const std::filesystem::path& config_dir,
                          const std::optional<Tokens>& tokens) {
    if (!tokens) {
        if (store.keys) (void)store.keys->remove(kTokensEntry);
        delete_tokens_file(config_dir);
        return true;
    }
    // The old file stays while the store refuses the tokens, so no session is lost with it.
    if (!store.keys || !store.keys->set(kTokensEntry, tokens_text(*tokens))) return false;
    // The file goes once the store holds the new tokens; left behind, it would give
    // load_platform_tokens older tokens whenever the store can't be read.
    delete_tokens_file(config_dir);
    return true;
}

// Turns a reading error into a PlatformError, so that poll_device_auth has one kind of error to
// pass on.
std::expected<Tokens, PlatformError> parse_token_response(const Json& value) {
    auto tokens = tokens_from_json(value);
    if (!tokens) return std::unexpected(PlatformError::connection("ответ не разобран: " + tokens.error().text));
    return std::move(*tokens);
}

}  // namespace velkora::platform
