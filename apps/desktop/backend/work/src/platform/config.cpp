// The platform's configured address, checked once where it is set.

#include "velkora-work/platform/config.hpp"

#include "velkora-dynlib/curl_url.hpp"

namespace velkora::platform {
namespace {

// The path is compared without its trailing slashes: /api/v1/ passes, while /api/v1/app does not.
bool is_platform_base(const std::string& address) {
    const auto url = dynlib::CurlUrl::parse(address);
    if (!url) return false;
    const auto scheme = url->part(CURLUPART_SCHEME);
    std::string path = url->part(CURLUPART_PATH).value_or("");
    while (!path.empty() && path.back() == '/') path.pop_back();
    // Request paths are later appended to the address as text, so a query in it would swallow
    // them. An address with a user name is refused too.
    return scheme == "https" && !url->part(CURLUPART_USER) && !url->part(CURLUPART_QUERY) && path.ends_with("/api/v1");
}

}  // namespace

std::expected<PlatformConfig, AppError> platform_config(std::string_view base_url,
                                                        std::optional<std::filesystem::path> ca_file) {
    std::string base(base_url);
    // The check runs on the address as given, which is also the text the error carries.
    if (!is_platform_base(base)) return std::unexpected(AppError::of(ErrorKind::PlatformAddressRefused, base));
    while (base.ends_with('/')) base.pop_back();
    return PlatformConfig{std::move(base), std::move(ca_file)};
}

}  // namespace velkora::platform
