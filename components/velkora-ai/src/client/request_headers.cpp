/*
 * Builds the headers of a request, checks them and keeps the API key out of errors. The two add
 * functions append to a list, refused_header() judges the finished list before it is sent, and
 * without_key() cleans an error on its way to the caller.
 */
#include "client/request_headers.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "velkora-text/text.hpp"

namespace velkora::ai {
namespace {

// A very short key could match ordinary words and spoil the message.
constexpr std::size_t kShortestRedactedKey = 8;

// A token character of HTTP field names.
bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view name) { return !name.empty() && std::all_of(name.begin(), name.end(), is_token_char); }

bool is_clean_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        // As a signed char, a byte of UTF-8 text would be negative and count as a control
        // character.
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t') || b == 0x7F;
    });
}

// The search goes on after the three stars, so a replacement is not searched again. The text to
// replace must not be empty, or the loop would not end; without_key() ensures this by its minimum
// length.
void replace_all(std::string& text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 3)) {
        text.replace(at, what.size(), "***");
    }
}

}  // namespace

void add_bearer(HeaderList& headers, const Profile& profile) {
    if (!profile.api_key.empty()) headers.emplace_back("Authorization", "Bearer " + profile.api_key);
}

void add_profile_headers(HeaderList& headers, const Profile& profile) {
    for (const auto& [name, value] : profile.headers) {
        const std::string_view trimmed = text::trim_white_space(name);
        if (trimmed.empty()) continue;
        headers.emplace_back(std::string(trimmed), std::string(text::trim_white_space(value)));
    }
}

std::optional<AiError> refused_header(const HeaderList& headers) {
    for (const auto& [name, value] : headers) {
        if (!is_token(name) || !is_clean_value(value)) {
            // Names the header but not its value, which may hold the key.
            return AiError::connection(fmt::format("недопустимый заголовок «{}»", name));
        }
    }
    return std::nullopt;
}

AiError without_key(AiError error, const Profile& profile) {
    if (profile.api_key.size() < kShortestRedactedKey) return error;
    replace_all(error.text, profile.api_key);
    replace_all(error.code, profile.api_key);
    replace_all(error.detail, profile.api_key);
    return error;
}

}  // namespace velkora::ai
