#include "e2e_commands.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtk/gtk.h>

#include "velkora-json/json_text.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/new_file.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/menu.hpp"
#include "velkora-app/window/accelerators.hpp"

#include "gtk_shell.hpp"
#include "main_thread.hpp"
#include "main_window.hpp"

namespace velkora::shell::e2e {
namespace {

namespace fs = std::filesystem;
using K = CommandKind;
using T = ArgType;

// How long a request to the driver may take before it counts as unanswered.
constexpr auto kDriverTimeout = std::chrono::seconds(20);
constexpr auto kDriverPoll = std::chrono::milliseconds(20);

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

fs::path driver_folder() { return env_text("VELKORA_E2E_DIR"); }

GtkWindow* main_window(CommandContext& ctx) {
    auto* window = dynamic_cast<GtkShell&>(ctx.shell).window();
    return window != nullptr ? window->gtk_window() : nullptr;
}

// Every widget below `widget`, submenus included.
void walk(GtkWidget* widget, const std::function<void(GtkWidget*)>& visit) {
    visit(widget);
    if (GTK_IS_MENU_ITEM(widget)) {
        if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) {
            walk(submenu, visit);
        }
    }
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c != nullptr; c = c->next) walk(GTK_WIDGET(c->data), visit);
        g_list_free(children);
    }
}

// The dialog on the screen: a message box, or the file chooser of the open and save dialogs.
GtkWidget* visible_dialog() {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next) {
        if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
            found = GTK_WIDGET(w->data);
        }
    }
    g_list_free(windows);
    return found;
}

// The accelerator of a menu item: (key, modifiers), or (0, 0).
std::pair<guint, GdkModifierType> item_accelerator(GtkWidget* item) {
    std::pair<guint, GdkModifierType> found{0, GdkModifierType{}};
    GList* closures = gtk_widget_list_accel_closures(item);
    for (GList* c = closures; c != nullptr && found.first == 0; c = c->next) {
        auto* closure = static_cast<GClosure*>(c->data);
        GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
        if (group == nullptr) continue;
        GtkAccelKey* key = gtk_accel_group_find(
            group,
            [](GtkAccelKey*, GClosure* candidate, gpointer wanted) { return candidate == wanted ? TRUE : FALSE; },
            closure);
        if (key != nullptr) found = {key->accel_key, key->accel_mods};
    }
    g_list_free(closures);
    return found;
}

// The accelerator that the item's label shows: the one set on the label, else the item's own
// visible one.
std::pair<guint, GdkModifierType> shown_accelerator(GtkWidget* item) {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
    if (label == nullptr || !GTK_IS_ACCEL_LABEL(label)) return {0, GdkModifierType{}};
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accel_label_get_accel(GTK_ACCEL_LABEL(label), &key, &modifiers);
    if (key != 0) return {key, modifiers};
    return item_accelerator(item);
}

void compare_menu(GtkWidget* menu, const std::vector<MenuEntry>& entries, const std::string& where, Json& problems) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    std::vector<GtkWidget*> items;
    for (GList* c = children; c != nullptr; c = c->next) items.push_back(GTK_WIDGET(c->data));
    g_list_free(children);
    if (items.size() != entries.size()) {
        problems.push_back(where + ": " + std::to_string(items.size()) + " entries instead of " +
                           std::to_string(entries.size()));
        return;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        GtkWidget* item = items[i];
        const MenuEntry& entry = entries[i];
        const std::string here = where + " / " + (entry.caption.empty() ? "—" : entry.caption);
        if (entry.kind == MenuEntry::Kind::Separator) {
            if (!GTK_IS_SEPARATOR_MENU_ITEM(item)) problems.push_back(here + ": not a separator");
            continue;
        }
        const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
        if (label == nullptr || entry.caption != label) problems.push_back(here + ": caption");
        const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "velkora-menu-id"));
        if (entry.id != (id != nullptr ? id : "")) problems.push_back(here + ": id");
        const bool is_check = GTK_IS_CHECK_MENU_ITEM(item);
        if (is_check != (entry.kind == MenuEntry::Kind::Check)) problems.push_back(here + ": kind");
        // Every entry stays clickable, with or without a document.
        if (gtk_widget_get_sensitive(item) == FALSE) problems.push_back(here + ": greyed out");
        if (entry.kind == MenuEntry::Kind::Submenu) {
            GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
            if (submenu == nullptr) {
                problems.push_back(here + ": no submenu");
            } else {
                compare_menu(submenu, entry.entries, here, problems);
            }
            continue;
        }
        const auto [key, modifiers] = item_accelerator(item);
        if (entry.accelerator.empty()) {
            if (key != 0) problems.push_back(here + ": an accelerator it should not have");
            continue;
        }
        guint expected_key = 0;
        GdkModifierType expected_modifiers{};
        if (auto name = window::gtk_accelerator(entry.accelerator)) {
            gtk_accelerator_parse(name->c_str(), &expected_key, &expected_modifiers);
        }
        const bool shifted = (expected_modifiers & GDK_SHIFT_MASK) != 0;
        if (key == 0 || modifiers != expected_modifiers || (!shifted && key != expected_key)) {
            problems.push_back(here + ": accelerator " + entry.accelerator);
        }
        // The label names the keys pressed ("]" with Shift, not the "}" that Shift makes of it).
        const auto [shown_key, shown_modifiers] = shown_accelerator(item);
        if (shown_key != expected_key || shown_modifiers != expected_modifiers) {
            gchar* text = gtk_accelerator_get_label(shown_key, shown_modifiers);
            problems.push_back(here + ": its label shows " + text + " for " + entry.accelerator);
            g_free(text);
        }
    }
}

// The differences between the window's menu bar and the menu data; empty when they agree.
CommandResult menu_differences(const Arguments&, CommandContext& ctx) {
    Json problems = Json::array();
    GtkWindow* window = main_window(ctx);
    GtkWidget* bar = nullptr;
    if (window != nullptr) {
        walk(GTK_WIDGET(window), [&](GtkWidget* widget) {
            if (bar == nullptr && GTK_IS_MENU_BAR(widget)) bar = widget;
        });
    }
    if (bar == nullptr) {
        problems.push_back("no menu bar");
        return problems;
    }
    compare_menu(bar, app_menu_bar().submenus, "", problems);
    return problems;
}

CommandResult scenario(const Arguments&, CommandContext&) { return Json(env_text("VELKORA_E2E_SCENARIO")); }

// What the driver hands the scenario (the paths of its documents and the like): the JSON of
// VELKORA_E2E_DATA, or null without it.
CommandResult scenario_data(const Arguments&, CommandContext&) {
    const std::string text = env_text("VELKORA_E2E_DATA");
    if (text.empty()) return Json(nullptr);
    auto parsed = parse_json(text);
    if (!parsed) return std::unexpected(AppError::of(ErrorKind::System, parsed.error().text));
    return std::move(*parsed);
}

// Writes <id>.req holding `what` and waits for the driver's <id>.done. The request appears whole
// (written beside it and renamed), so the driver never reads it half written.
CommandResult request(const Arguments& args, CommandContext&) {
    const fs::path folder = driver_folder();
    const std::string& id = args.string("id");
    if (folder.empty() || id.find('/') != std::string::npos) return Json(false);
    if (!write_file_safely(folder / (id + ".req"), args.string("what"))) return Json(false);
    const auto deadline = std::chrono::steady_clock::now() + kDriverTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        if (fs::exists(folder / (id + ".done"), ec)) return Json(true);
        std::this_thread::sleep_for(kDriverPoll);
    }
    return Json(false);
}

CommandResult finish(const Arguments& args, CommandContext& ctx) {
    const fs::path folder = driver_folder();
    if (!folder.empty()) {
        if (auto written = write_file_directly(folder / "report.json", args.string("report")); !written) {
            return std::unexpected(AppError::of(ErrorKind::System, written.error().message()));
        }
    }
    ctx.shell.request_exit(args.boolean("ok") ? 0 : 1);
    return Json(nullptr);
}

// Holds the documents lock for `ms` milliseconds while it sends an event and sets the title:
// neither may wait for the main thread, which meanwhile may block on the same lock.
CommandResult hold_documents(const Arguments& args, CommandContext& ctx) {
    auto docs = ctx.state->documents.open_documents.lock();
    ctx.shell.emit("e2e-held", Json(nullptr));
    ctx.shell.set_window_title("Велкора — удержание");
    std::this_thread::sleep_for(std::chrono::milliseconds(args.integer("ms")));
    return Json("released");
}

CommandResult sleep(const Arguments& args, CommandContext&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(args.integer("ms")));
    return Json(nullptr);
}

CommandResult window_title(const Arguments&, CommandContext& ctx) {
    GtkWindow* window = main_window(ctx);
    if (window == nullptr) return Json(nullptr);
    return Json(std::string(gtk_window_get_title(window)));
}

CommandResult check_marks(const Arguments&, CommandContext& ctx) {
    Json marks = Json::object();
    GtkWindow* window = main_window(ctx);
    if (window == nullptr) return marks;
    walk(GTK_WIDGET(window), [&](GtkWidget* widget) {
        if (!GTK_IS_CHECK_MENU_ITEM(widget)) return;
        const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "velkora-menu-id"));
        if (id != nullptr) {
            marks[id] = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)) != FALSE;
        }
    });
    return marks;
}

// Activates the menu item with this caption, as a click does.
CommandResult activate_menu(const Arguments& args, CommandContext& ctx) {
    GtkWindow* window = main_window(ctx);
    GtkWidget* found = nullptr;
    if (window != nullptr) {
        walk(GTK_WIDGET(window), [&](GtkWidget* widget) {
            if (found == nullptr && GTK_IS_MENU_ITEM(widget) &&
                args.string("caption") == gtk_menu_item_get_label(GTK_MENU_ITEM(widget))) {
                found = widget;
            }
        });
    }
    if (found == nullptr) return Json(false);
    post_to_main([found] { gtk_menu_item_activate(GTK_MENU_ITEM(found)); });
    return Json(true);
}

// A tab of one blank page with an unsaved change: its catalog stored again since opening.
CommandResult add_unsaved(const Arguments& args, CommandContext& ctx) {
    std::string bytes = pdf::write_blank_pages_pdf({});
    auto parsed = pdf::load_pdf_document(bytes);
    if (!parsed) return std::unexpected(from_pdf_error(parsed.error()));
    auto catalog = pdf::load_object(**parsed, 1, 0);
    if (!catalog) return std::unexpected(from_pdf_error(catalog.error()));
    pdf::set_object(**parsed, 1, 0, std::move(*catalog));
    OpenDocument document;
    document.id = ctx.state->documents.take_next_id();
    document.path = args.string("name");
    document.source_bytes = std::make_shared<const std::string>(std::move(bytes));
    document.pdf = std::move(*parsed);
    ctx.state->documents.open_documents.lock()->documents.push_back(
        std::make_shared<DocumentSession>(std::move(document)));
    return Json(nullptr);
}

// Writes a PDF of two blank pages (A4 upright, then A4 across) into `folder` and answers its path.
CommandResult sample_pdf(const Arguments& args, CommandContext&) {
    const std::filesystem::path path = std::filesystem::path(args.string("folder")) / "страница.pdf";
    auto written = write_file_directly(path, pdf::write_blank_pages_pdf({{595, 842}, {842, 595}}));
    if (!written) return std::unexpected(AppError::of(ErrorKind::System, written.error().message()));
    return Json(path.string());
}

// Closes the window as its close button does, after this call has been answered.
CommandResult close_window(const Arguments&, CommandContext& ctx) {
    GtkWindow* window = main_window(ctx);
    if (window == nullptr) return Json(false);
    g_idle_add(
        [](gpointer w) {
            gtk_window_close(GTK_WINDOW(w));
            return G_SOURCE_REMOVE;
        },
        window);
    return Json(true);
}

// The screen points of the middles of the dialog's mapped buttons, by label: where a click
// presses them.
Json button_points(GtkWidget* box) {
    Json points = Json::object();
    GdkWindow* window = gtk_widget_get_window(box);
    if (window == nullptr) return points;
    int left = 0;
    int top = 0;
    gdk_window_get_origin(window, &left, &top);
    walk(box, [&](GtkWidget* widget) {
        const char* label = GTK_IS_BUTTON(widget) ? gtk_button_get_label(GTK_BUTTON(widget)) : nullptr;
        if (label == nullptr || !gtk_widget_get_mapped(widget)) return;
        GtkAllocation size;
        gtk_widget_get_allocation(widget, &size);
        int x = 0;
        int y = 0;
        if (gtk_widget_translate_coordinates(widget, box, size.width / 2, size.height / 2, &x, &y)) {
            points[label] = Json::array({left + x, top + y});
        }
    });
    return points;
}

// {text, buttons} of the message box on the screen, {file: true, location} for a file chooser
// (`location`: the text of its location field while that is shown), {file: false, labels} for
// another dialog (`labels`: the texts it shows), each with its window's
// `title`, `shown` once it is mapped and `at`, the screen points of its buttons (button_points);
// null without a dialog.
CommandResult dialog(const Arguments&, CommandContext&) {
    GtkWidget* box = visible_dialog();
    if (box == nullptr) return Json(nullptr);
    Json out = Json::object();
    if (GTK_IS_MESSAGE_DIALOG(box)) {
        gchar* text = nullptr;
        g_object_get(box, "text", &text, nullptr);
        out["text"] = text != nullptr ? text : "";
        g_free(text);
        Json buttons = Json::array();
        walk(box, [&](GtkWidget* widget) {
            if (GTK_IS_BUTTON(widget)) buttons.push_back(gtk_button_get_label(GTK_BUTTON(widget)));
        });
        out["buttons"] = std::move(buttons);
    } else {
        out["file"] = GTK_IS_FILE_CHOOSER(box) != FALSE;
        if (!GTK_IS_FILE_CHOOSER(box)) {
            // Another dialog (the print dialog): the texts it shows.
            Json labels = Json::array();
            walk(box, [&](GtkWidget* widget) {
                if (gtk_widget_get_mapped(widget) && GTK_IS_LABEL(widget))
                    labels.push_back(gtk_label_get_text(GTK_LABEL(widget)));
            });
            out["labels"] = std::move(labels);
        }
        if (GTK_IS_FILE_CHOOSER(box)) {
            gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(box));
            out["folder"] = folder != nullptr ? Json(folder) : Json(nullptr);
            g_free(folder);
        }
        // The text of the chooser's location field, once it is shown.
        walk(box, [&](GtkWidget* widget) {
            if (!out.contains("location") && GTK_IS_ENTRY(widget) && gtk_widget_get_mapped(widget)) {
                out["location"] = gtk_entry_get_text(GTK_ENTRY(widget));
            }
        });
    }
    const gchar* title = GTK_IS_WINDOW(box) ? gtk_window_get_title(GTK_WINDOW(box)) : nullptr;
    out["title"] = title != nullptr ? Json(title) : Json(nullptr);
    out["shown"] = gtk_widget_get_mapped(box) != FALSE;
    out["at"] = button_points(box);
    return out;
}

CommandResult answer_dialog(const Arguments& args, CommandContext&) {
    GtkWidget* box = visible_dialog();
    GtkWidget* button = nullptr;
    if (box != nullptr) {
        walk(box, [&](GtkWidget* widget) {
            if (GTK_IS_BUTTON(widget) && args.string("button") == gtk_button_get_label(GTK_BUTTON(widget))) {
                button = widget;
            }
        });
    }
    if (button == nullptr) return Json(false);
    post_to_main([button] { gtk_button_clicked(GTK_BUTTON(button)); });
    return Json(true);
}

void give_dragged_uri(GtkWidget* widget, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
    gchar* uris[] = {static_cast<gchar*>(g_object_get_data(G_OBJECT(widget), "uri")), nullptr};
    gtk_selection_data_set_uris(data, uris);
}

// Opens a small window right of the main one from which the file `path` can be dragged, and
// answers its middle point on the screen.
CommandResult drag_source(const Arguments& args, CommandContext&) {
    constexpr int kLeft = 1340;
    constexpr int kTop = 40;
    constexpr int kSize = 160;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Источник");
    gtk_window_set_default_size(GTK_WINDOW(window), kSize, kSize);
    gtk_window_move(GTK_WINDOW(window), kLeft, kTop);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("файл"));
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    gchar* uri = g_filename_to_uri(args.string("path").c_str(), nullptr, nullptr);
    g_object_set_data_full(G_OBJECT(box), "uri", uri, g_free);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(give_dragged_uri), nullptr);
    gtk_widget_show_all(window);
    return Json::array({kLeft + kSize / 2, kTop + kSize / 2});
}

// The tooltip the toolkit shows now: {"text", "x", "y", "width", "height"} in screen pixels, or
// null when none is shown.
CommandResult tooltip(const Arguments&, CommandContext&) {
    GList* windows = gtk_window_list_toplevels();
    Json shown(nullptr);
    for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        if (std::string_view(G_OBJECT_TYPE_NAME(window)) != "GtkTooltipWindow" || !gtk_widget_get_mapped(window))
            continue;
        gint x = 0;
        gint y = 0;
        gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
        std::string text;
        walk(window, [&](GtkWidget* widget) {
            if (GTK_IS_LABEL(widget) && text.empty()) text = gtk_label_get_text(GTK_LABEL(widget));
        });
        shown = Json{{"text", text},
                     {"x", x},
                     {"y", y},
                     {"width", gtk_widget_get_allocated_width(window)},
                     {"height", gtk_widget_get_allocated_height(window)}};
    }
    g_list_free(windows);
    return shown;
}

// The labels of the menu the web view shows itself (its context menu), or null when none is shown.
CommandResult view_menu(const Arguments&, CommandContext&) {
    Json shown(nullptr);
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        walk(GTK_WIDGET(item->data), [&](GtkWidget* widget) {
            if (!gtk_widget_get_mapped(widget) || !(GTK_IS_MENU(widget) || GTK_IS_POPOVER(widget))) return;
            if (GTK_IS_MENU(widget) && gtk_menu_get_attach_widget(GTK_MENU(widget)) != nullptr &&
                GTK_IS_MENU_ITEM(gtk_menu_get_attach_widget(GTK_MENU(widget))))
                return;  // a submenu of the window's menu bar
            Json labels = Json::array();
            walk(widget, [&](GtkWidget* part) {
                if (GTK_IS_MENU_ITEM(part) && gtk_menu_item_get_label(GTK_MENU_ITEM(part)) != nullptr)
                    labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(part)));
                else if (GTK_IS_LABEL(part) && !GTK_IS_ACCEL_LABEL(part))
                    labels.push_back(gtk_label_get_text(GTK_LABEL(part)));
            });
            shown = std::move(labels);
        });
    }
    g_list_free(windows);
    return shown;
}

// The toolkit's dark preference, which the web view follows.
CommandResult toolkit_dark(const Arguments&, CommandContext&) {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return Json(dark != FALSE);
}

// Changes the toolkit's dark preference as the desktop does while the program runs.
CommandResult set_toolkit_dark(const Arguments& args, CommandContext&) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", args.boolean("dark") ? TRUE : FALSE,
                 nullptr);
    return Json(nullptr);
}

constexpr bool kState = true;
constexpr bool kNoState = false;

constexpr CommandSpec kCommands[] = {
    {"e2e_scenario", K::Sync, {}, kNoState, scenario},
    {"e2e_data", K::Sync, {}, kNoState, scenario_data},
    {"e2e_request", K::Async, {{"id", T::String}, {"what", T::String}}, kNoState, request},
    {"e2e_finish", K::Sync, {{"report", T::String}, {"ok", T::Boolean}}, kNoState, finish},
    {"e2e_hold_documents", K::Async, {{"ms", T::Integer}}, kState, hold_documents},
    {"e2e_sleep", K::Async, {{"ms", T::Integer}}, kNoState, sleep},
    {"e2e_window_title", K::Sync, {}, kNoState, window_title},
    {"e2e_check_marks", K::Sync, {}, kNoState, check_marks},
    {"e2e_menu_differences", K::Sync, {}, kNoState, menu_differences},
    {"e2e_activate_menu", K::Sync, {{"caption", T::String}}, kNoState, activate_menu},
    {"e2e_add_unsaved", K::Sync, {{"name", T::String}}, kState, add_unsaved},
    {"e2e_sample_pdf", K::Sync, {{"folder", T::String}}, kNoState, sample_pdf},
    {"e2e_close_window", K::Sync, {}, kNoState, close_window},
    {"e2e_dialog", K::Sync, {}, kNoState, dialog},
    {"e2e_drag_source", K::Sync, {{"path", T::String}}, kNoState, drag_source},
    {"e2e_answer_dialog", K::Sync, {{"button", T::String}}, kNoState, answer_dialog},
    {"e2e_toolkit_dark", K::Sync, {}, kNoState, toolkit_dark},
    {"e2e_tooltip", K::Sync, {}, kNoState, tooltip},
    {"e2e_view_menu", K::Sync, {}, kNoState, view_menu},
    {"e2e_set_toolkit_dark", K::Sync, {{"dark", T::Boolean}}, kNoState, set_toolkit_dark},
};

}  // namespace

std::span<const CommandSpec> e2e_commands() { return kCommands; }

}  // namespace velkora::shell::e2e
