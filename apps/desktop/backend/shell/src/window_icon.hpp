#pragma once
// The program's icon on its windows, so that the task bar and the window list show it.
// Main thread only.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include <gtk/gtk.h>

namespace velkora::shell {

// Gives `window`, and every window made after it (the dialogs), the PNG pictures of `icons`
// (paths relative to `resources`) of at most 256 pixels that can be read. Without any of them it
// names the desktop's icon `icon_name` instead, which an installed program finds in the theme.
void set_program_icon(GtkWindow* window, std::span<const std::string_view> icons,
                      const std::optional<std::filesystem::path>& resources, std::string_view icon_name);

}  // namespace velkora::shell
