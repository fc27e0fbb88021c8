#include "tooltip_bounds.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

namespace velkora::shell {
namespace {

// The toolkit's anchor for a tooltip starts this far above and left of the pointer.
constexpr int kPointerMargin = 4;
constexpr const char* kWatched = "velkora-tooltip-watched";

// The window's own area on the screen (without its frame).
GdkRectangle screen_area(GtkWindow* window) {
    GdkRectangle area{0, 0, 0, 0};
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    if (surface == nullptr) return area;
    gdk_window_get_origin(surface, &area.x, &area.y);
    area.width = gdk_window_get_width(surface);
    area.height = gdk_window_get_height(surface);
    return area;
}

// The tooltip's own size. The toolkit places a tooltip by the size of the one shown before it,
// centred under the pointer (or above it once flipped), and then gives it its own size keeping
// its left edge: the place is made again here from the size it takes.
GdkRectangle own_place(GtkWidget* tooltip, const GdkRectangle& placed, bool flipped_y) {
    GtkRequisition size{0, 0};
    gtk_widget_get_preferred_size(tooltip, nullptr, &size);
    GdkRectangle own{placed.x + (placed.width - size.width) / 2, placed.y, size.width, size.height};
    if (flipped_y) own.y = placed.y + placed.height - size.height;
    return own;
}

// The pointer's height on the screen, or nothing without a pointer.
std::optional<int> pointer_y(GdkWindow* surface) {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return std::nullopt;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, nullptr, &y);
    return y;
}

// The toolkit has placed the tooltip at `placed_rect`, in screen pixels: moved into the area of
// the window it belongs to where it would run past it, above the pointer where there is no room
// below it.
void on_placed(GdkWindow* surface, gpointer, gpointer placed_rect, gboolean, gboolean flipped_y, gpointer tooltip) {
    GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(tooltip));
    if (owner == nullptr) return;
    const GdkRectangle area = screen_area(owner);
    if (area.width <= 0 || area.height <= 0) return;
    GdkRectangle own = own_place(GTK_WIDGET(tooltip), *static_cast<const GdkRectangle*>(placed_rect), flipped_y);
    own.x = std::clamp(own.x, area.x, std::max(area.x, area.x + area.width - own.width));
    if (own.y + own.height > area.y + area.height) {
        const std::optional<int> pointer = pointer_y(surface);
        if (pointer) own.y = std::max(area.y, *pointer - kPointerMargin - own.height);
    }
    gdk_window_move(surface, own.x, own.y);
}

void watch_surface(GtkWidget* tooltip, gpointer) {
    GdkWindow* surface = gtk_widget_get_window(tooltip);
    if (surface == nullptr || g_object_get_data(G_OBJECT(surface), kWatched) != nullptr) return;
    g_object_set_data(G_OBJECT(surface), kWatched, GINT_TO_POINTER(1));
    g_signal_connect(surface, "moved-to-rect", G_CALLBACK(on_placed), tooltip);
}

// The toolkit's tooltip windows are made with the tooltip, before it is first asked for: each
// one found is watched from the time it has its place on the screen.
void watch_tooltip_windows() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        if (std::string_view(G_OBJECT_TYPE_NAME(window)) != "GtkTooltipWindow") continue;
        if (g_object_get_data(G_OBJECT(window), kWatched) == nullptr) {
            g_object_set_data(G_OBJECT(window), kWatched, GINT_TO_POINTER(1));
            g_signal_connect(window, "realize", G_CALLBACK(watch_surface), nullptr);
        }
        watch_surface(window, nullptr);
    }
    g_list_free(windows);
}

gboolean on_query_tooltip(GtkWidget*, gint, gint, gboolean, GtkTooltip*, gpointer) {
    watch_tooltip_windows();
    return FALSE;
}

}  // namespace

void keep_tooltips_inside(GtkWidget* widget) {
    g_signal_connect(widget, "query-tooltip", G_CALLBACK(on_query_tooltip), nullptr);
}

}  // namespace velkora::shell
