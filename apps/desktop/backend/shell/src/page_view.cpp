#include "page_view.hpp"

#include <chrono>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "velkora-app-base/app_paths.hpp"
#include "velkora-app-base/log.hpp"
#include "velkora-documents/services.hpp"
#include "velkora-app/commands/dispatcher.hpp"
#include "velkora-app/window/navigation.hpp"
#include "velkora-app/window_services.hpp"

#include "bridge_script.hpp"
#include "dialogs.hpp"
#include "gtk_shell.hpp"
#include "interface_font.hpp"
#include "main_thread.hpp"
#include "rendering.hpp"
#include "tooltip_bounds.hpp"

namespace velkora::shell {

// The answer to one message of the page, sent exactly once from whichever thread has it; a reply
// dropped without an answer answers with an error, so the page's promise always settles.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~PendingReply() {
        if (reply_ != nullptr) send(CommandResult(std::unexpected(AppError::of(ErrorKind::NoAnswer))));
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void send(const CommandResult& result) {
        WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
        JSCContext* context = std::exchange(context_, nullptr);
        if (reply == nullptr) return;
        post_to_main([reply, context, text = window::reply_text(result)] {
            JSCValue* value = jsc_value_new_string(context, text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

namespace {

constexpr const char* kHandlerName = "velkora";
// How long the window waits for fontconfig's answer on the interface's font families; it comes
// in a few milliseconds unless fontconfig is rebuilding its caches.
constexpr std::chrono::milliseconds kInterfaceFontWait{100};
// A web process that keeps ending at each load would reload for ever: after this many ends the
// window stays as it is, and the log says so.
constexpr unsigned kMaxInterfaceReloads = 5;

std::string path_string(const std::filesystem::path& path) { return path.string(); }

WebKitWebContext* make_context(const GtkShell& shell) {
    // Local storage and the caches persist under the per-user data folder.
    const std::filesystem::path data = data_folder_or_fallback(shell.paths());
    const std::string base = path_string(data / "webview");
    const std::string cache = path_string(data / "webview-cache");
    WebKitWebsiteDataManager* manager = WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", base.c_str(), "base-cache-directory",
                     cache.c_str(), nullptr));
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    return context;
}

WebKitUserContentManager* make_content(const WindowOptions& options) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string ui_pages = std::string(kUiOrigin) + "/*";
    const char* allow[] = {ui_pages.c_str(), nullptr};
    WebKitUserScript* bridge = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
    if (const auto font = interface_font_style_sheet(kInterfaceFontWait)) {
        WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(font->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                  WEBKIT_USER_STYLE_LEVEL_USER, allow, nullptr);
        webkit_user_content_manager_add_style_sheet(content, sheet);
        webkit_user_style_sheet_unref(sheet);
    }
    for (const std::string& source : options.test.page_scripts) {
        WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, allow, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
    return content;
}

const char* termination_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "сбой";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "превышен предел памяти";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "остановлен программой";
    }
    return "причина неизвестна";
}

// The view saves and opens nothing by itself: files are written through commands, and links
// to the outside go through open_url.
void refuse_download(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

// What the view's own menu never offers: going back, forward or reloading leaves or reloads the
// whole interface (a reload closes the comparisons and opens the launch file again), and the
// view opens and saves nothing by itself.
bool refused_item(WebKitContextMenuItem* item) {
    switch (webkit_context_menu_item_get_stock_action(item)) {
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        case WEBKIT_CONTEXT_MENU_ACTION_STOP:
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK: return true;
        default: return false;
    }
}

// Separators that stand first, last or after another separator once items are gone.
void drop_loose_separators(WebKitContextMenu* menu) {
    bool after_item = false;
    for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
        const bool separator = webkit_context_menu_item_is_separator(item) != FALSE;
        if (separator && !after_item) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        after_item = !separator;
        ++i;
    }
    const guint count = webkit_context_menu_get_n_items(menu);
    if (count > 0) {
        WebKitContextMenuItem* last = webkit_context_menu_get_item_at_position(menu, count - 1);
        if (webkit_context_menu_item_is_separator(last) != FALSE) webkit_context_menu_remove(menu, last);
    }
}

// The view's own menu, where the page leaves a right click or the menu key to it (fields, text
// of the assistant): without the refused items, and not shown at all when nothing is left.
gboolean keep_page_items(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    for (guint i = webkit_context_menu_get_n_items(menu); i-- > 0;) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
        if (refused_item(item)) webkit_context_menu_remove(menu, item);
    }
    drop_loose_separators(menu);
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace

PageView::PageView(const AppConfiguration& config, const WindowOptions& options, GtkShell& shell,
                   CommandDispatcher& dispatcher, GtkWindow* window)
    : config_(config), shell_(shell), dispatcher_(dispatcher), window_(window) {
    std::string policy = config.content_security_policy;
    if (!options.test.extra_policy.empty()) policy += "; " + options.test.extra_policy;
    if (options.test.foreign_scheme) {
        extra_origins_.push_back(*options.test.foreign_scheme + "://localhost");
    }
    schemes_ = std::make_unique<SchemeServer>(config, std::move(policy), shell);
    context_ = make_context(shell);
    schemes_->register_on(context_, options.test.foreign_scheme);
    g_signal_connect(context_, "download-started", G_CALLBACK(refuse_download), nullptr);
    content_ = make_content(options);
    g_signal_connect(content_, "script-message-with-reply-received::velkora", G_CALLBACK(on_message), this);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    choose_rendering(settings);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings,
                                                                options.test.console_to_stdout ? TRUE : FALSE);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                         content_, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_ref_sink(view_);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(keep_page_items), nullptr);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(view_, "query-tooltip", G_CALLBACK(on_query_tooltip), this);
    keep_tooltips_inside(GTK_WIDGET(view_));
}

PageView::~PageView() {
    g_object_unref(view_);
    g_object_unref(content_);
    g_object_unref(context_);
}

void PageView::load_entry_page() {
    const std::string uri = fmt::format("{}/{}", kUiOrigin, config_.window.page);
    webkit_web_view_load_uri(view_, uri.c_str());
}

void PageView::run_script(const std::string& script) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void PageView::execute_editing_command(const char* command) { webkit_web_view_execute_editing_command(view_, command); }

gboolean PageView::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                              gpointer data) {
    auto* self = static_cast<PageView*>(data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    const char* uri = webkit_web_view_get_uri(self->view_);
    if (uri == nullptr || !window::is_ui_page(uri)) {
        pending->send(std::unexpected(AppError::of(ErrorKind::ForeignPage)));
        return TRUE;
    }
    char* text = jsc_value_to_string(value);
    auto request = window::parse_page_request(text != nullptr ? text : "");
    g_free(text);
    if (!request) {
        pending->send(std::unexpected(std::move(request.error())));
        return TRUE;
    }
    self->handle_request(std::move(*request), std::move(pending));
    return TRUE;
}

void PageView::handle_request(window::PageRequest request, std::shared_ptr<PendingReply> reply) {
    if (const auto service = window::service_of(request); service && !config_.grants(*service)) {
        reply->send(std::unexpected(AppError::of(ErrorKind::ServiceNotGranted, page_service_name(*service))));
        return;
    }
    auto answer = [reply](CommandResult result) { reply->send(result); };
    struct Visitor {
        PageView& self;
        decltype(answer)& done;
        void operator()(window::InvokeRequest& r) const {
            self.dispatcher_.dispatch(r.command, std::move(r.payload), done);
        }
        void operator()(window::OpenDialogRequest& r) const {
            show_open_dialog(self.window_, r, dialog_folder(self.shell_), done);
        }
        void operator()(window::SaveDialogRequest& r) const {
            // What is at the chosen path now is what the user agreed to replace there.
            show_save_dialog(self.window_, r, dialog_folder(self.shell_),
                             [&shell = self.shell_, done = done](CommandResult chosen) {
                                 if (chosen && chosen->is_string())
                                     window::remember_save_choice(shell, chosen->get<std::string>());
                                 done(std::move(chosen));
                             });
        }
        void operator()(window::MessageRequest& r) const { show_message(self.window_, r, done); }
        void operator()(window::ConfirmRequest& r) const {
            ask(self.window_, r, true, [done = done](bool yes) { done(Json(yes)); });
        }
        void operator()(window::RestartRequest&) const {
            self.dispatcher_.dispatch("app_restart", Json::object(), done);
        }
        void operator()(window::UpdateCheckRequest&) const {
            // Updates for Linux come through the distribution's packages: never one here.
            done(Json(nullptr));
        }
        void operator()(window::FieldFocusRequest& r) const {
            self.editing_field_ = r.editing;
            done(Json(nullptr));
        }
        void operator()(window::TooltipsRequest& r) const {
            self.tooltips_shown_ = r.shown;
            // Asked again at once, the view answers none and the toolkit withdraws the one shown;
            // once the menu is closed, the one of the control under the pointer may come.
            gtk_widget_trigger_tooltip_query(GTK_WIDGET(self.view_));
            done(Json(nullptr));
        }
    };
    std::visit(Visitor{*this, answer}, request);
}

// The back end still holds every document with its changes: the interface is loaded anew and,
// told by launch_after_crash, restores the tabs from it instead of doing the launch work again.
void PageView::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<PageView*>(data);
    const auto documents = window::document_services(self->shell_);
    const unsigned crashes = ++self->crashes_;
    const bool reload = crashes <= kMaxInterfaceReloads;
    const std::string line = fmt::format(
        "окно: процесс страницы завершился ({}), {}", termination_text(reason),
        reload ? "интерфейс загружается заново" : fmt::format("интерфейс не перезагружается: уже {} раз", crashes - 1));
    if (documents) {
        log_line(*documents->log_sink, line);
        window::count_interface_reload(self->shell_);
    } else {
        log_line(*LogSink::without_file(), line);
    }
    self->editing_field_ = false;
    self->tooltips_shown_ = true;
    // Loaded once the signal's handlers have all run.
    if (reload)
        g_idle_add(
            [](gpointer view) {
                static_cast<PageView*>(view)->load_entry_page();
                return G_SOURCE_REMOVE;
            },
            self);
}

// Runs before the web view's own handler, which it stops while tooltips are withheld.
gboolean PageView::on_query_tooltip(GtkWidget* widget, gint, gint, gboolean, GtkTooltip*, gpointer data) {
    if (static_cast<PageView*>(data)->tooltips_shown_) return FALSE;
    g_signal_stop_emission_by_name(widget, "query-tooltip");
    return FALSE;
}

gboolean PageView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) {
    auto* self = static_cast<PageView*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri != nullptr && window::may_navigate(uri, self->extra_origins_)) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

}  // namespace velkora::shell
