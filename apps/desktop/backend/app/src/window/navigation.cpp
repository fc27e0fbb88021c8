/*
 * Decides whether an address belongs to the interface's origin or to one of the extra allowed
 * origins, which is what permits navigation.
 */
#include "velkora-app/window/navigation.hpp"

#include <algorithm>

#include "velkora-app-base/app_config.hpp"
#include "velkora-app-base/text.hpp"

namespace velkora::window {

bool is_on_origin(std::string_view uri, std::string_view origin) {
    if (uri.size() < origin.size() || !equal_ascii_case(uri.substr(0, origin.size()), origin)) {
        return false;
    }
    const std::string_view rest = uri.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_ui_page(std::string_view uri) { return is_on_origin(uri, kUiOrigin); }

bool may_navigate(std::string_view uri, std::span<const std::string> extra_origins) {
    return is_ui_page(uri) || std::any_of(extra_origins.begin(), extra_origins.end(),
                                          [&](const std::string& origin) { return is_on_origin(uri, origin); });
}

}  // namespace velkora::window
