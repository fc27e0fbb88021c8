#include "velkora/assistant/origin.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "velkora-compare/text.hpp"

namespace velkora {
namespace {

using Origin = std::tuple<std::string, std::string, std::string>;

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
}

std::optional<std::unique_ptr<CURLU, UrlDeleter>> parsed(std::string_view address) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return std::nullopt;
    const std::string text(compare::trim_white_space(address));
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    return url;
}

std::optional<Origin> origin_of(std::string_view address) {
    const auto url = parsed(address);
    if (!url) return std::nullopt;
    auto scheme = part(url->get(), CURLUPART_SCHEME, 0);
    auto host = part(url->get(), CURLUPART_HOST, 0);
    auto port = part(url->get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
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
    if (part(url->get(), CURLUPART_USER, 0) || part(url->get(), CURLUPART_PASSWORD, 0)) return false;
    auto host = part(url->get(), CURLUPART_HOST, 0);
    if (!host) return false;
    std::transform(host->begin(), host->end(), host->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return *host == "localhost" || *host == "127.0.0.1" || *host == "[::1]" || *host == "::1";
}

bool same_origin(std::string_view a, std::string_view b) {
    const auto first = origin_of(a);
    const auto second = origin_of(b);
    if (!first || !second) return !first && !second && a == b;
    return *first == *second;
}

}  // namespace velkora
