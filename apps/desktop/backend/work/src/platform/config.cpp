// The platform's configured address, checked once where it is set.

#include <curl/curl.h>

#include <memory>

#include "velkora/platform/config.hpp"

namespace velkora::platform {
namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextFree {
    void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
    const std::unique_ptr<char, TextFree> owned(text);
    return std::string(text);
}

bool is_platform_base(const std::string& address) {
    const std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return false;
    const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
    std::string path = url_part(url.get(), CURLUPART_PATH).value_or("");
    while (!path.empty() && path.back() == '/') path.pop_back();
    return scheme == "https" && !url_part(url.get(), CURLUPART_USER) && !url_part(url.get(), CURLUPART_QUERY) &&
           path.ends_with("/api/v1");
}

}  // namespace

std::expected<PlatformConfig, AppError> platform_config(std::string_view base_url,
                                                        std::optional<std::filesystem::path> ca_file) {
    std::string base(base_url);
    if (!is_platform_base(base)) return std::unexpected(AppError::of(ErrorKind::PlatformAddressRefused, base));
    while (base.ends_with('/')) base.pop_back();
    return PlatformConfig{std::move(base), std::move(ca_file)};
}

}  // namespace velkora::platform
