#include "main_thread.hpp"

#include <glib.h>

namespace velkora::shell {
namespace {

gboolean run_task(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main(std::function<void()> task) {
    GMainContext* main_context = g_main_context_default();
    // The loop holds the main context while it runs, so only the main thread inside the loop
    // owns it. Everyone else queues the task as an idle source: unlike g_main_context_invoke,
    // this never runs the task on the calling thread, not even when the loop has ended.
    if (g_main_context_is_owner(main_context)) {
        task();
        return;
    }
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_task, new std::function<void()>(std::move(task)), delete_task);
    g_source_attach(source, main_context);
    g_source_unref(source);
}

}  // namespace velkora::shell
