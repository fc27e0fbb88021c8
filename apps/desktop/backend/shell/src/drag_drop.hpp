#pragma once
// Files dragged onto the web view from outside are not opened by it: they reach the page as the
// events "shell:drag-enter", "shell:drag-over", "shell:drag-drop" and "shell:drag-leave" with
// {paths, position}. Drags that start inside the page are left to the page. Main thread only.

#include <functional>
#include <string_view>

#include <gtk/gtk.h>

#include "velkora-json/json_text.hpp"

namespace velkora::shell {

using DragEventSink = std::function<void(std::string_view event, Json payload)>;

// Connects the handlers to `view` for the rest of its life.
void watch_file_drops(GtkWidget* view, DragEventSink sink);

}  // namespace velkora::shell
