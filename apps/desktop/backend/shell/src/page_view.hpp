#pragma once
// The web view of the window "main" and the page's bridge to the program: the web context with
// its persistent website data, the two schemes, the bridge script, the message handler that runs
// commands and the page's shell services, the navigation policy, and the scripts that hand
// events to the page. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "velkora-app/configuration.hpp"
#include "velkora-app/window/page_requests.hpp"
#include "velkora-shell/run_app.hpp"

#include "schemes.hpp"

namespace velkora {
class CommandDispatcher;
}

namespace velkora::shell {

class GtkShell;
class PendingReply;

class PageView {
public:
    PageView(const AppConfiguration& config, const WindowOptions& options, GtkShell& shell,
             CommandDispatcher& dispatcher, GtkWindow* window);
    ~PageView();
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(view_); }
    WebKitWebView* view() const { return view_; }

    // Starts loading the entry page of the user interface.
    void load_entry_page();
    // Runs `script` in the page's main frame; failures are dropped.
    void run_script(const std::string& script);
    // One of WebKit's editing commands on the focused part of the page (copy, paste, select all).
    void execute_editing_command(const char* command);
    // Whether the page last said its focus lies in a field that edits text.
    bool editing_field() const { return editing_field_; }

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean on_query_tooltip(GtkWidget* widget, gint, gint, gboolean, GtkTooltip*, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    void handle_request(window::PageRequest request, std::shared_ptr<PendingReply> reply);

    const AppConfiguration& config_;
    GtkShell& shell_;
    CommandDispatcher& dispatcher_;
    GtkWindow* window_;
    std::vector<std::string> extra_origins_;
    std::unique_ptr<SchemeServer> schemes_;
    WebKitWebContext* context_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    WebKitWebView* view_ = nullptr;
    // How many times the web process ended unasked in this run.
    unsigned crashes_ = 0;
    bool editing_field_ = false;
    // False while a menu of the page is open: the view then shows no tooltip.
    bool tooltips_shown_ = true;
};

}  // namespace velkora::shell
