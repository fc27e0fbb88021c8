// The toolkit's OpenGL choice at start: the user's own GDK_GL stays as it is, and the one the
// window sets without a render node lasts only while the toolkit starts, so that nothing the
// window starts later (the web engine, a browser for a link) inherits it.

#include "rendering.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using velkora::shell::has_render_node;
using velkora::shell::ToolkitGlChoice;

constexpr const char* kToolkitGl = "GDK_GL";

std::optional<std::string> toolkit_gl() {
    const char* value = std::getenv(kToolkitGl);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

TEST(ToolkitGl, TheUsersChoiceStaysThroughTheStartAndAfter) {
    ::setenv(kToolkitGl, "always", 1);
    {
        const ToolkitGlChoice choice;
        EXPECT_EQ(toolkit_gl(), "always");
    }
    EXPECT_EQ(toolkit_gl(), "always");
    ::unsetenv(kToolkitGl);
}

TEST(ToolkitGl, WithoutRenderNodeDisabledForTheStartOnly) {
    ::unsetenv(kToolkitGl);
    {
        const ToolkitGlChoice choice;
        EXPECT_EQ(toolkit_gl(), has_render_node() ? std::nullopt : std::optional<std::string>("disable"));
    }
    EXPECT_EQ(toolkit_gl(), std::nullopt);
}

}  // namespace
