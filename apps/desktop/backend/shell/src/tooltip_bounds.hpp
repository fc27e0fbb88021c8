#pragma once
// Tooltips kept inside the window. The toolkit places a tooltip under the pointer and keeps it
// only on the screen, so the tooltip of a control near the window's edge would run past it.
// Main thread only.

#include <gtk/gtk.h>

namespace velkora::shell {

// Keeps every tooltip that `widget` shows inside the window it stands in: moved sideways to
// end at the window's edge, and above the pointer where there is no room below it.
void keep_tooltips_inside(GtkWidget* widget);

}  // namespace velkora::shell
