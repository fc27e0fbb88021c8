/*
 * Turns GTK's drag signals on the web view into enter, over, leave and drop events for the sink.
 * One DropWatch per view carries the state between the handlers. Motion reports enter first and
 * over afterwards; a drop only requests the URI list, and the paths go out when on_data receives
 * it. A leave is held back until the loop is idle, since it may turn out to be the start of a
 * drop.
 */
#include "drag_drop.hpp"

#include <string>
#include <vector>

#include "velkora-app-base/text.hpp"
#include "velkora-app/window/page_requests.hpp"

namespace velkora::shell {
namespace {

struct DropWatch {
    DragEventSink sink;
    GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    bool inside = false;     // a file drag is over the view
    bool dropping = false;   // its data was asked for by a drop
    guint leave_source = 0;  // the deferred "leave" (GTK sends one right before every drop)
    double x = 0;
    double y = 0;
};

// A drag of files: it offers a URI list and does not start in the page itself (the page's own
// drags, such as reordering thumbnails, stay the page's).
bool is_file_drag(DropWatch& watch, GtkWidget* view, GdkDragContext* context) {
    // The source widget is null for a drag from another program, so only drags begun in this view
    // or its children are turned away.
    GtkWidget* source = gtk_drag_get_source_widget(context);
    if (source != nullptr && (source == view || gtk_widget_is_ancestor(source, view))) return false;
    for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
        if (GDK_POINTER_TO_ATOM(t->data) == watch.uri_list) return true;
    }
    return false;
}

void send(DropWatch& watch, std::string_view event, const std::vector<std::string>& paths = {}) {
    watch.sink(event, window::drag_drop_payload(paths, watch.x, watch.y));
}

gboolean on_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto& watch = *static_cast<DropWatch*>(data);
    // FALSE leaves the drag to the view's other handlers.
    if (!is_file_drag(watch, view, context)) return FALSE;
    watch.x = x;
    watch.y = y;
    // Motion after a leave means the drag is still here: the pending leave is dropped and, with
    // `inside` still true, the page gets an over and no second enter.
    if (watch.leave_source != 0) {
        g_source_remove(watch.leave_source);
        watch.leave_source = 0;
    }
    send(watch, watch.inside ? "shell:drag-over" : "shell:drag-enter");
    watch.inside = true;
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

gboolean send_leave(gpointer data) {
    auto& watch = *static_cast<DropWatch*>(data);
    watch.leave_source = 0;
    // Silent when a drop is waiting for its data, and also when on_data has already run and
    // cleared `inside`.
    if (watch.inside && !watch.dropping) send(watch, "shell:drag-leave");
    watch.inside = false;
    return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
    auto& watch = *static_cast<DropWatch*>(data);
    if (!watch.inside) return;
    // Stops the web view's own handling of a leave whose motion it was not given.
    g_signal_stop_emission_by_name(widget, "drag-leave");
    if (watch.leave_source == 0) watch.leave_source = g_idle_add(send_leave, &watch);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto& watch = *static_cast<DropWatch*>(data);
    if (!is_file_drag(watch, widget, context)) return FALSE;
    watch.x = x;
    watch.y = y;
    // Set before the request, because on_data passes over data that no drop here asked for.
    watch.dropping = true;
    gtk_drag_get_data(widget, context, watch.uri_list, time);
    return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
    auto& watch = *static_cast<DropWatch*>(data);
    if (!watch.dropping) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    watch.dropping = false;
    watch.inside = false;
    std::vector<std::string> paths;
    if (gchar** uris = gtk_selection_data_get_uris(selection)) {
        for (gchar** uri = uris; *uri != nullptr; ++uri) {
            if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
                paths.push_back(lossy_utf8(path));
                g_free(path);
            }
        }
        g_strfreev(uris);
    }
    send(watch, "shell:drag-drop", paths);
    // The event goes out even with no paths, which ends the page's drag state, but the source is
    // told of success only if there was one. FALSE tells it not to delete its files.
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
}

}  // namespace

void watch_file_drops(GtkWidget* view, DragEventSink sink) {
    auto* watch = new DropWatch{std::move(sink)};
    // The view owns the watch. A leave still queued is removed before the delete, as it would
    // otherwise run on freed memory.
    g_object_set_data_full(G_OBJECT(view), "velkora-drop-watch", watch, [](gpointer data) {
        auto* w = static_cast<DropWatch*>(data);
        if (w->leave_source != 0) g_source_remove(w->leave_source);
        delete w;
    });
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), watch);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), watch);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), watch);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), watch);
}

}  // namespace velkora::shell
