#pragma once
// The desktop's light or dark preference, followed while the program runs: the settings portal's
// colour scheme where the desktop answers one, else the toolkit's own preference
// ("gtk-application-prefer-dark-theme") as the desktop sets it. Main thread only.

#include <functional>
#include <optional>

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace velkora::shell {

class DesktopTheme {
public:
    // `changed` runs on the main thread whenever dark() may have changed.
    explicit DesktopTheme(std::function<void()> changed);
    ~DesktopTheme();
    DesktopTheme(const DesktopTheme&) = delete;
    DesktopTheme& operator=(const DesktopTheme&) = delete;

    // Whether the desktop prefers a dark look.
    bool dark() const { return portal_dark_.value_or(toolkit_dark_); }

    // Sets the toolkit's preference for the window's own theme; that change is not taken for
    // the desktop's.
    void set_toolkit_preference(bool dark);

private:
    static void on_toolkit_changed(GObject*, GParamSpec*, gpointer self);
    static void on_bus(GObject*, GAsyncResult* result, gpointer self);
    static void on_read(GObject* bus, GAsyncResult* result, gpointer self);
    static void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer self);
    void take_colour_scheme(GVariant* value);

    std::function<void()> changed_;
    bool toolkit_dark_ = false;
    // The portal's answer: dark or light; none without a portal or with "no preference".
    std::optional<bool> portal_dark_;
    bool setting_ = false;
    gulong toolkit_handler_ = 0;
    GCancellable* cancellable_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    guint subscription_ = 0;
};

}  // namespace velkora::shell
