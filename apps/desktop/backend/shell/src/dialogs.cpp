/*
 * Builds the open, save, message and question dialogs and returns to the event loop without
 * waiting for the user. Each dialog gets a small heap job holding the caller's callback; the
 * response handler takes the job back, closes the dialog and only then answers. File choosers go
 * through run_chooser and on_chooser_response, message boxes and questions through
 * on_ask_response. The two kinds differ in ownership: a native chooser's reference is held here
 * until the response, while a message dialog is released by destroying its widget.
 */
#include "dialogs.hpp"

#include <memory>
#include <string>
#include <utility>

#include "velkora-app-base/app_config.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-app/window/dialog_folder.hpp"
#include "velkora-app/window_services.hpp"

#include "gtk_shell.hpp"

namespace velkora::shell {
namespace {

using window::DialogFilter;
using window::MessageKind;

GtkMessageType message_type(MessageKind kind) {
    switch (kind) {
        case MessageKind::Warning: return GTK_MESSAGE_WARNING;
        case MessageKind::Error: return GTK_MESSAGE_ERROR;
        case MessageKind::Info: break;
    }
    return GTK_MESSAGE_INFO;
}

// Button labels are read with mnemonics: a "_" of the page's label must stay a "_".
std::string literal_label(std::string_view label) {
    std::string out;
    for (char c : label) {
        // GTK shows a doubled underscore as a single one, so "a_b" is passed as "a__b".
        if (c == '_') out += '_';
        out += c;
    }
    return out;
}

std::string title_or_default(const std::string& title) {
    return title.empty() ? std::string(kMainWindow.title) : title;
}

// "*.[pP][dD][fF]": file patterns match case-sensitively, extensions should not.
std::string extension_pattern(std::string_view extension) {
    // A lone "*" stands for every file, including names without a dot, which "*.*" would leave
    // out.
    if (extension == "*") return "*";
    std::string pattern = "*.";
    for (char c : extension) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter) {
            // Pattern characters are escaped to match themselves; digits and other bytes pass
            // unchanged, so "mp3" gives "*.[mM][pP]3".
            if (c == '[' || c == ']' || c == '*' || c == '?') pattern += '\\';
            pattern += c;
            continue;
        }
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        const char upper = static_cast<char>(lower - 'a' + 'A');
        pattern += '[';
        pattern += lower;
        pattern += upper;
        pattern += ']';
    }
    return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
    // Filters keep the request's order; an empty list adds none, and the chooser then does not
    // restrict the names.
    for (const DialogFilter& filter : filters) {
        GtkFileFilter* file_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(file_filter, filter.name.c_str());
        for (const std::string& extension : filter.extensions) {
            gtk_file_filter_add_pattern(file_filter, extension_pattern(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, file_filter);  // takes the floating reference
    }
}

// Takes ownership of a string allocated by GLib: the text is converted before g_free, and a null
// name becomes a JSON null.
Json take_filename(char* name) {
    if (name == nullptr) return nullptr;
    Json path = lossy_utf8(name);
    g_free(name);
    return path;
}

// Lives from run_chooser to the dialog's response; `multiple` decides the shape of the answer.
struct ChooserJob {
    DialogDone done;
    bool multiple = false;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Owning the job from the first line frees it on every path out of the handler.
    std::unique_ptr<ChooserJob> job(static_cast<ChooserJob*>(data));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    Json result = nullptr;
    // Any other response, such as cancel or closing the window, leaves the result null, also for a
    // multiple choice.
    if (response == GTK_RESPONSE_ACCEPT) {
        if (job->multiple) {
            result = Json::array();
            GSList* names = gtk_file_chooser_get_filenames(chooser);
            for (GSList* n = names; n != nullptr; n = n->next) {
                // The list and its strings belong to the caller: take_filename frees each string,
                // and g_slist_free below only the nodes. One chosen file still gives an array of
                // one.
                result.push_back(take_filename(static_cast<char*>(n->data)));
            }
            g_slist_free(names);
        } else {
            result = take_filename(gtk_file_chooser_get_filename(chooser));
        }
    }
    // Destroying a native dialog does not drop the reference from its creation, so the unref must
    // follow. The callback comes last, when the dialog is already gone.
    gtk_native_dialog_destroy(dialog);
    g_object_unref(dialog);
    job->done(std::move(result));
}

// Returns as soon as the dialog is shown. The creation reference stays alive until
// on_chooser_response drops it; the handler is connected before showing so that no response is
// missed.
void run_chooser(GtkFileChooserNative* chooser, DialogDone done, bool multiple) {
    auto* job = new ChooserJob{std::move(done), multiple};
    g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response), job);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Shared by questions and plain messages; show_message wraps its callback to fit this signature.
struct AskJob {
    std::function<void(bool)> done;
};

void on_ask_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<AskJob> job(static_cast<AskJob*>(data));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // Closing the box by its window frame gives a different response code, which therefore counts
    // as false.
    job->done(response == GTK_RESPONSE_OK);
}

GtkWidget* message_dialog(GtkWindow* parent, MessageKind kind, const std::string& message, const std::string& title) {
    // The text goes through "%s", so a percent sign in the message is shown and not read as a
    // format. No buttons are built in; the callers add their own.
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), message_type(kind),
        GTK_BUTTONS_NONE, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title_or_default(title).c_str());
    return dialog;
}

void start_in(GtkFileChooser* chooser, const std::optional<std::filesystem::path>& folder) {
    if (folder) gtk_file_chooser_set_current_folder(chooser, folder->c_str());
}

}  // namespace

// Either source may be missing: without document services there is no active path, and GLib
// returns null when no documents folder is set. GLib owns that string, so it is copied into a path
// and not freed.
std::optional<std::filesystem::path> dialog_folder(GtkShell& shell) {
    const auto services = window::document_services(shell);
    const auto active = services ? window::active_document_path(*services) : std::nullopt;
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    return window::dialog_start_folder(
        active, documents != nullptr ? std::optional<std::filesystem::path>(documents) : std::nullopt);
}

void show_open_dialog(GtkWindow* parent, const window::OpenDialogRequest& request,
                      const std::optional<std::filesystem::path>& folder, DialogDone done) {
    const GtkFileChooserAction action = request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title_or_default(request.title).c_str(), parent, action,
                                                                "Открыть", "Отмена");
    // The same flag goes to run_chooser below; the two must agree, or the answer's shape would not
    // fit what the user could choose.
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), request.multiple);
    if (request.directory && folder) {
        // Offered as the choice, in its parent: inside it, the chooser would choose its first
        // subfolder.
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), folder->c_str());
    } else {
        start_in(GTK_FILE_CHOOSER(chooser), folder);
    }
    add_filters(GTK_FILE_CHOOSER(chooser), request.filters);
    run_chooser(chooser, std::move(done), request.multiple);
}

void show_save_dialog(GtkWindow* parent, const window::SaveDialogRequest& request,
                      const std::optional<std::filesystem::path>& folder, DialogDone done) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title_or_default(request.title).c_str(), parent,
                                                                GTK_FILE_CHOOSER_ACTION_SAVE, "Сохранить", "Отмена");
    GtkFileChooser* file_chooser = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(file_chooser, TRUE);
    const std::filesystem::path suggested(request.default_path);
    // "/home/u/a.pdf" starts in "/home/u" with the name "a.pdf"; a bare "a.pdf" has no parent, so
    // it starts in `folder` with the same name. An empty path also uses `folder` and suggests no
    // name.
    start_in(file_chooser, suggested.has_parent_path() ? std::optional(suggested.parent_path()) : folder);
    if (!request.default_path.empty()) gtk_file_chooser_set_current_name(file_chooser, suggested.filename().c_str());
    add_filters(file_chooser, request.filters);
    run_chooser(chooser, std::move(done), false);
}

void show_message(GtkWindow* parent, const window::MessageRequest& request, DialogDone done) {
    GtkWidget* dialog = message_dialog(parent, request.kind, request.message, request.title);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // The button and a closed box both answer null, so the flag is dropped.
    auto* job = new AskJob{[done = std::move(done)](bool) { done(Json(nullptr)); }};
    g_signal_connect(dialog, "response", G_CALLBACK(on_ask_response), job);
    gtk_window_present(GTK_WINDOW(dialog));
}

void ask(GtkWindow* parent, const window::ConfirmRequest& request, bool ok_is_default, std::function<void(bool)> done) {
    GtkWidget* dialog = message_dialog(parent, request.kind, request.message, request.title);
    gtk_dialog_add_button(GTK_DIALOG(dialog), literal_label(request.cancel_label).c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), literal_label(request.ok_label).c_str(), GTK_RESPONSE_OK);
    // Neither label affects the result: on_ask_response compares the response code, and this
    // default only decides what Enter activates.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), ok_is_default ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
    auto* job = new AskJob{std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_ask_response), job);
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace velkora::shell
