/*
 * Follows the desktop's dark or light preference from two sources: the toolkit's setting, read at
 * once, and the settings portal, asked over the session bus. The constructor hooks the toolkit's
 * signal and starts the bus connection; on_bus then subscribes to changes and asks for the current
 * value, and both answers end in take_colour_scheme. Each accepted answer or toolkit change is
 * stored before changed_ runs, so the callback sees the new state through dark().
 */
#include "desktop_theme.hpp"

#include <cstring>

namespace velkora::shell {
namespace {

constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColourScheme = "color-scheme";
// The portal is started on demand by the bus; a desktop without one answers at once.
constexpr int kReadTimeoutMs = 5000;

// Reads the live property, which may hold a value set by set_toolkit_preference; toolkit_dark_
// keeps the desktop's own value apart from it.
bool toolkit_prefers_dark() {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), kPreferDark, &dark, nullptr);
    return dark != FALSE;
}

// Unwraps variants in variants: the portal's Read answers the value inside one more.
GVariant* innermost(GVariant* value) {
    // The extra reference makes the result the caller's to release, even when there was nothing to
    // unwrap.
    GVariant* inner = g_variant_ref(value);
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    return inner;
}

}  // namespace

DesktopTheme::DesktopTheme(std::function<void()> changed)
    : changed_(std::move(changed)), toolkit_dark_(toolkit_prefers_dark()) {
    toolkit_handler_ = g_signal_connect(gtk_settings_get_default(), "notify::gtk-application-prefer-dark-theme",
                                        G_CALLBACK(on_toolkit_changed), this);
    cancellable_ = g_cancellable_new();
    g_bus_get(G_BUS_TYPE_SESSION, cancellable_, on_bus, this);
}

// Cancelling comes first: a pending bus or read call then finishes without a result, and its
// callback returns before it touches the destroyed object.
DesktopTheme::~DesktopTheme() {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    g_signal_handler_disconnect(gtk_settings_get_default(), toolkit_handler_);
    if (bus_ != nullptr) {
        if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
        g_object_unref(bus_);
    }
}

void DesktopTheme::set_toolkit_preference(bool dark) {
    if (dark == toolkit_prefers_dark()) return;  // setting it restyles every widget, even to the same value
    // The notify signal fires inside g_object_set, so the flag covers exactly this change and
    // on_toolkit_changed skips it.
    setting_ = true;
    g_object_set(gtk_settings_get_default(), kPreferDark, dark ? TRUE : FALSE, nullptr);
    setting_ = false;
}

void DesktopTheme::on_toolkit_changed(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<DesktopTheme*>(data);
    if (self->setting_) return;
    self->toolkit_dark_ = toolkit_prefers_dark();
    self->changed_();
}

void DesktopTheme::on_bus(GObject*, GAsyncResult* result, gpointer data) {
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    if (bus == nullptr) return;  // cancelled, or no session bus: the toolkit's preference alone
    auto* self = static_cast<DesktopTheme*>(data);
    self->bus_ = bus;
    // Subscribed before the read, so a change made between the two is not missed. kAppearance here
    // filters on the signal's first argument, the namespace.
    self->subscription_ = g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPortalPath,
                                                             kAppearance, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed,
                                                             self, nullptr);
    g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, "Read",
                           g_variant_new("(ss)", kAppearance, kColourScheme), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, kReadTimeoutMs, self->cancellable_, on_read, self);
}

void DesktopTheme::on_read(GObject* bus, GAsyncResult* result, gpointer data) {
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    if (answer == nullptr) return;  // cancelled, or no portal
    GVariant* value = nullptr;
    g_variant_get(answer, "(v)", &value);
    static_cast<DesktopTheme*>(data)->take_colour_scheme(value);
    g_variant_unref(value);
    g_variant_unref(answer);
}

void DesktopTheme::on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                      GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar* space = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // "&s" borrows the strings from `parameters`, while "v" hands over a reference; only `value`
    // is released.
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    if (std::strcmp(space, kAppearance) == 0 && std::strcmp(key, kColourScheme) == 0) {
        static_cast<DesktopTheme*>(data)->take_colour_scheme(value);
    }
    g_variant_unref(value);
}

// 1 prefers dark, 2 prefers light, 0 (or anything else) states no preference.
void DesktopTheme::take_colour_scheme(GVariant* value) {
    // Read's answer still holds one variant here, the signal's value none: both <uint32 1> and
    // uint32 1 give code 1, so dark becomes true.
    GVariant* scheme = innermost(value);
    std::optional<bool> dark;
    if (g_variant_is_of_type(scheme, G_VARIANT_TYPE_UINT32)) {
        const guint32 code = g_variant_get_uint32(scheme);
        if (code == 1) dark = true;
        if (code == 2) dark = false;
    }
    g_variant_unref(scheme);
    // Stored even when empty: a switch to code 0 clears the earlier answer and dark() falls back
    // to toolkit_dark_.
    portal_dark_ = dark;
    changed_();
}

}  // namespace velkora::shell
