/*
 * Compares server addresses by their parsed parts, not by their text. Both questions, whether an
 * address names this computer and whether two share an origin, trim white space first and put the
 * host in lower case.
 */
#include "velkora-work/assistant/origin.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "velkora-dynlib/curl_url.hpp"
#include "velkora-text/text.hpp"

namespace velkora {
namespace {

using Origin = std::tuple<std::string, std::string, std::string>;

std::optional<dynlib::CurlUrl> parsed(std::string_view address) {
    return dynlib::CurlUrl::parse(std::string(text::trim_white_space(address)));
}

std::optional<Origin> origin_of(std::string_view address) {
    const auto url = parsed(address);
    if (!url) return std::nullopt;
    auto scheme = url->part(CURLUPART_SCHEME, 0);
    auto host = url->part(CURLUPART_HOST, 0);
    // The default port is filled in when the address names none, so an https address without a
    // port equals the same one with 443.
    auto port = url->part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    // Host names are compared without regard to case.
    std::transform(host->begin(), host->end(), host->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return Origin{std::move(*scheme), std::move(*host), std::move(*port)};
}

}  // namespace

bool is_this_computer(std::string_view address) {
    const auto url = parsed(address);
    if (!url) return false;
    // An address that carries a user name or password is never taken for this computer, whatever
    // its host.
    if (url->part(CURLUPART_USER, 0) || url->part(CURLUPART_PASSWORD, 0)) return false;
    auto host = url->part(CURLUPART_HOST, 0);
    if (!host) return false;
    std::transform(host->begin(), host->end(), host->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return *host == "localhost" || *host == "127.0.0.1" || *host == "[::1]" || *host == "::1";
}

bool same_origin(std::string_view a, std::string_view b) {
    const auto first = origin_of(a);
    const auto second = origin_of(b);
    // Two addresses that both fail to parse match only as identical texts, white space included; a
    // parsed one never matches an unparsed one.
    if (!first || !second) return !first && !second && a == b;
    return *first == *second;
}

}  // namespace velkora
