#include "main_window.hpp"

#include "velkora-app/commands/launch.hpp"
#include "velkora-app/configuration.hpp"
#include "velkora-app/window/closing.hpp"
#include "velkora-app/window_services.hpp"

#include "dialogs.hpp"
#include "drag_drop.hpp"
#include "gtk_shell.hpp"
#include "native_menu.hpp"
#include "window_icon.hpp"

namespace velkora::shell {
namespace {

// Ctrl with Z, X, C, V, A or Y: the page's text fields edit with these, so the page gets them
// before the menu's accelerators (the menu's "Отменить" is Ctrl+Z).
bool is_editing_key(const GdkEventKey* event) {
    const auto state = event->state & gtk_accelerator_get_default_mod_mask();
    if ((state & GDK_CONTROL_MASK) == 0 || (state & (GDK_MOD1_MASK | GDK_SUPER_MASK)) != 0) {
        return false;
    }
    switch (gdk_keyval_to_lower(event->keyval)) {
        case GDK_KEY_z:
        case GDK_KEY_x:
        case GDK_KEY_c:
        case GDK_KEY_v:
        case GDK_KEY_a:
        case GDK_KEY_y: return true;
        default: return false;
    }
}

// Ctrl with an arrow, Home, End, Page Up or Down, Backspace or Delete (Shift or not): a text field
// moves its caret or deletes by words with these, and the menu's "Предыдущая страница" and
// "Следующая страница" are Ctrl+Up and Ctrl+Down.
bool is_field_key(const GdkEventKey* event) {
    const auto state = event->state & gtk_accelerator_get_default_mod_mask();
    if ((state & GDK_CONTROL_MASK) == 0 || (state & (GDK_MOD1_MASK | GDK_SUPER_MASK)) != 0) {
        return false;
    }
    switch (event->keyval) {
        case GDK_KEY_Up:
        case GDK_KEY_Down:
        case GDK_KEY_Left:
        case GDK_KEY_Right:
        case GDK_KEY_KP_Up:
        case GDK_KEY_KP_Down:
        case GDK_KEY_KP_Left:
        case GDK_KEY_KP_Right:
        case GDK_KEY_Home:
        case GDK_KEY_End:
        case GDK_KEY_KP_Home:
        case GDK_KEY_KP_End:
        case GDK_KEY_Page_Up:
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Up:
        case GDK_KEY_KP_Page_Down:
        case GDK_KEY_BackSpace:
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete: return true;
        default: return false;
    }
}

}  // namespace

MainWindow::MainWindow(const AppConfiguration& config, const WindowOptions& options, GtkShell& shell,
                       CommandDispatcher& dispatcher)
    : shell_(shell) {
    const WindowConfig& w = config.window;
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    g_object_ref(window_);  // kept until ~MainWindow, also after the toolkit destroys it
    gtk_window_set_title(window_, std::string(w.title).c_str());
    gtk_window_set_default_size(window_, w.width, w.height);
    GdkGeometry limits{};
    limits.min_width = w.min_width;
    limits.min_height = w.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
    std::optional<std::filesystem::path> resources;
    if (auto folder = shell.paths().resource_folder()) resources = std::move(*folder);
    set_program_icon(window_, config.icons, resources, config.identity.identifier);

    accelerators_ = gtk_accel_group_new();
    gtk_window_add_accel_group(window_, accelerators_);

    box_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(box_));
    page_ = std::make_unique<PageView>(config, options, shell, dispatcher, window_);
    gtk_box_pack_end(box_, page_->widget(), TRUE, TRUE, 0);
    watch_file_drops(page_->widget(),
                     [&shell](std::string_view event, Json payload) { shell.emit(event, std::move(payload)); });

    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
}

void MainWindow::show() {
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_widget_grab_focus(page_->widget());
    gtk_window_present(window_);
}

MainWindow::~MainWindow() {
    page_.reset();
    g_object_unref(accelerators_);
    g_object_unref(window_);
}

void MainWindow::set_title(const std::string& title) { gtk_window_set_title(window_, title.c_str()); }

std::vector<MenuCheckBinding> MainWindow::install_menu(const MenuBar& bar) {
    if (menu_bar_ != nullptr) gtk_widget_destroy(menu_bar_);
    actions_ = std::make_unique<MenuActions>(MenuActions{
        [this](std::string_view id) { shell_.menu_clicked(id); },
        [this](StandardAction action) { on_standard_action(action); },
    });
    NativeMenu menu = build_native_menu(bar, accelerators_, *actions_);
    menu_bar_ = menu.bar;
    gtk_box_pack_start(box_, menu_bar_, FALSE, FALSE, 0);
    gtk_widget_show_all(menu_bar_);
    return std::move(menu.checks);
}

void MainWindow::on_standard_action(StandardAction action) {
    switch (action) {
        case StandardAction::Quit: request_close(); return;
        case StandardAction::Copy: page_->execute_editing_command(WEBKIT_EDITING_COMMAND_COPY); return;
        case StandardAction::Paste: page_->execute_editing_command(WEBKIT_EDITING_COMMAND_PASTE); return;
        case StandardAction::SelectAll: page_->execute_editing_command(WEBKIT_EDITING_COMMAND_SELECT_ALL); return;
    }
}

void MainWindow::request_close() { gtk_window_close(window_); }

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<MainWindow*>(data);
    if (self->close_confirmed_) return FALSE;
    if (self->asking_) return TRUE;
    std::vector<std::string> unsaved;
    if (auto documents = window::document_services(self->shell_)) unsaved = unsaved_document_names(*documents);
    const auto question = window::close_question(unsaved);
    if (!question) return FALSE;  // nothing to lose: close at once
    self->asking_ = true;
    window::ConfirmRequest request;
    request.message = *question;
    request.kind = window::MessageKind::Warning;
    request.ok_label = std::string(window::kCloseAnywayLabel);
    request.cancel_label = std::string(window::kKeepOpenLabel);
    ask(self->window_, request, false, [self](bool close) {
        self->asking_ = false;
        if (!close) return;
        self->close_confirmed_ = true;
        gtk_widget_destroy(GTK_WIDGET(self->window_));
    });
    return TRUE;
}

void MainWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<MainWindow*>(data);
    self->shell_.attach_window(nullptr);
    self->shell_.quit_loop();
}

gboolean MainWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<MainWindow*>(data);
    if (gtk_window_get_focus(self->window_) != self->page_->widget()) return FALSE;
    // WebKit hands a key the page left unhandled back to the window as a copy of the event,
    // and lets the next key event it sees pass by: that must be this copy, or the following
    // key would be lost. Then the menu's accelerators get it, unless a text field has the focus
    // and the key is one that fields use: that key was the field's alone.
    if (self->has_forwarded_ && event->time == self->forwarded_time_ && event->keyval == self->forwarded_keyval_) {
        self->has_forwarded_ = false;
        gtk_window_propagate_key_event(self->window_, event);
        if (!(self->page_->editing_field() && is_field_key(event))) {
            gtk_window_activate_key(self->window_, event);
        }
        return TRUE;
    }
    const bool page_first = is_editing_key(event) || (self->page_->editing_field() && is_field_key(event));
    if (!page_first) return FALSE;
    self->has_forwarded_ = true;
    self->forwarded_time_ = event->time;
    self->forwarded_keyval_ = event->keyval;
    return gtk_window_propagate_key_event(self->window_, event);
}

}  // namespace velkora::shell
