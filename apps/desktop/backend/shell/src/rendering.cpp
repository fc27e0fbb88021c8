#include "rendering.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace velkora::shell {
namespace {

constexpr const char* kToolkitGl = "GDK_GL";

}  // namespace

bool has_render_node() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD") && ::access(entry.path().c_str(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

// Without a graphics card WebKit's accelerated drawing runs on the software GL driver inside
// the web process, where it has crashed the page; the interface draws flat controls and page
// pictures made by the back end, which the web view's own painter draws as well. With a card
// WebKit keeps its own choice.
void choose_rendering(WebKitSettings* settings) {
    if (!has_render_node())
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

ToolkitGlChoice::ToolkitGlChoice() {
    if (std::getenv(kToolkitGl) != nullptr || has_render_node()) return;
    set_ = ::setenv(kToolkitGl, "disable", 0) == 0;
}

ToolkitGlChoice::~ToolkitGlChoice() {
    if (set_) ::unsetenv(kToolkitGl);
}

}  // namespace velkora::shell
