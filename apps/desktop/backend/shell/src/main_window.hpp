#pragma once
// The window "main": the menu bar above the web view, its accelerators, the key routing between
// them, file drops, and the question before closing with unsaved documents. Main thread only.

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "velkora-app/menu.hpp"

#include "native_menu.hpp"
#include "page_view.hpp"

namespace velkora {
struct AppConfiguration;
class CommandDispatcher;
}  // namespace velkora

namespace velkora::shell {

class GtkShell;

class MainWindow {
public:
    MainWindow(const AppConfiguration& config, const WindowOptions& options, GtkShell& shell,
               CommandDispatcher& dispatcher);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Shows the window with the page focused. The page may start loading before: the web
    // engine's process starts meanwhile.
    void show();

    GtkWindow* gtk_window() const { return window_; }
    PageView& page() { return *page_; }

    void set_title(const std::string& title);

    // Builds the menu bar with its accelerators and shows it above the page.
    std::vector<MenuCheckBinding> install_menu(const MenuBar& bar);

    // Closes the window as its close button does: asks first when documents are unsaved.
    void request_close();

private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
    void on_standard_action(StandardAction action);

    GtkShell& shell_;
    GtkWindow* window_ = nullptr;
    GtkBox* box_ = nullptr;
    GtkAccelGroup* accelerators_ = nullptr;
    GtkWidget* menu_bar_ = nullptr;
    std::unique_ptr<MenuActions> actions_;
    std::unique_ptr<PageView> page_;
    bool close_confirmed_ = false;
    bool asking_ = false;
    // The editing key last handed to the page first; seen again when the page left it unhandled.
    guint32 forwarded_time_ = 0;
    guint forwarded_keyval_ = 0;
    bool has_forwarded_ = false;
};

}  // namespace velkora::shell
