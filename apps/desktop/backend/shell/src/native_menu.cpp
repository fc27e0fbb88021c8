/*
 * Turns the menu data into GTK widgets by walking the entries depth first. Each item carries what
 * its handler needs: a copy of its id, or a binding for a standard action, plus a pointer to the
 * caller's MenuActions. Clicks travel back through those two callbacks. Check items also yield a
 * handle whose changes are posted to the main thread, so the mark can be set from elsewhere.
 */
#include "native_menu.hpp"

#include <memory>
#include <string>

#include "velkora-app/window/accelerators.hpp"

#include "main_thread.hpp"

namespace velkora::shell {
namespace {

constexpr const char* kIdKey = "velkora-menu-id";

void on_item(GtkMenuItem* item, gpointer data) {
    const auto* actions = static_cast<const MenuActions*>(data);
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kIdKey));
    // The id belongs to the item, so a listener that keeps it past the call must copy it.
    if (id != nullptr) actions->item(id);
}

// A signal handler gets a single data pointer, so this pairs the callbacks with the action to
// report.
struct StandardBinding {
    const MenuActions* actions;
    StandardAction action;
};

void on_standard(GtkMenuItem*, gpointer data) {
    const auto* binding = static_cast<const StandardBinding*>(data);
    binding->actions->standard(binding->action);
}

// A check item of the bar. Its handler is blocked while the program sets the mark, so only
// the user's clicks become menu events.
class CheckHandle final : public MenuCheckHandle {
public:
    // The extra reference keeps the item's memory valid for the handle after the bar is destroyed.
    CheckHandle(GtkCheckMenuItem* item, gulong handler)
        : item_(GTK_CHECK_MENU_ITEM(g_object_ref(item))), handler_(handler) {}
    ~CheckHandle() override {
        // Dropping the last reference may finalise the widget, which belongs on the main thread.
        // The task captures the item itself because the handle is gone by the time it runs.
        post_to_main([item = item_] { g_object_unref(item); });
    }
    void set_checked(bool checked) override {
        post_to_main([item = item_, handler = handler_, checked] {
            // Changing the mark emits "activate", the same signal a click does.
            g_signal_handler_block(item, handler);
            gtk_check_menu_item_set_active(item, checked ? TRUE : FALSE);
            g_signal_handler_unblock(item, handler);
        });
    }

private:
    GtkCheckMenuItem* item_;
    gulong handler_;
};

// With Shift, a key that is not a letter produces another key symbol ("]" gives "}" on most
// layouts), and the toolkit matches accelerators by that symbol.
guint shifted_key(guint key) {
    if (gdk_keyval_to_lower(key) != gdk_keyval_to_upper(key)) return key;  // a letter
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    GdkKeymapKey* entries = nullptr;
    gint count = 0;
    // Stays the answer when there is no keymap, no unshifted position for the key, or no symbol
    // from the translation.
    guint shifted = key;
    if (keymap != nullptr && gdk_keymap_get_entries_for_keyval(keymap, key, &entries, &count)) {
        for (gint i = 0; i < count; ++i) {
            // Level 0 is the symbol a key gives without Shift. Entries where the symbol already
            // needs another level are skipped, and the first level 0 entry decides, in its own
            // layout group.
            if (entries[i].level != 0) continue;
            guint produced = 0;
            if (gdk_keymap_translate_keyboard_state(keymap, entries[i].keycode, GDK_SHIFT_MASK, entries[i].group,
                                                    &produced, nullptr, nullptr, nullptr) &&
                produced != 0) {
                shifted = produced;
            }
            break;
        }
        g_free(entries);
    }
    return shifted;
}

void add_accelerator(GtkWidget* item, const std::string& text, GtkAccelGroup* accelerators) {
    const auto name = window::gtk_accelerator(text);
    if (!name) return;
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(name->c_str(), &key, &modifiers);
    if (key == 0) return;
    const guint matched = (modifiers & GDK_SHIFT_MASK) != 0 ? shifted_key(key) : key;
    // Equal when there is no Shift, the key is a letter, or no shifted symbol was found. For
    // Shift+Ctrl+] on a US layout, key is "]" and matched is "}", so the accelerator is registered
    // on "}" without the visible flag and the label is set by hand.
    if (matched == key) {
        gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
        return;
    }
    // The label shows the keys a person presses (Shift+Ctrl+], not the "}" they produce).
    gtk_widget_add_accelerator(item, "activate", accelerators, matched, modifiers, GtkAccelFlags{});
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(item)); label != nullptr && GTK_IS_ACCEL_LABEL(label))
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
}

// Lives just for one build. The handlers keep the address of the MenuActions, not of the builder,
// so the builder may go once the bar is made.
class Builder {
public:
    Builder(GtkAccelGroup* accelerators, const MenuActions& actions) : accelerators_(accelerators), actions_(actions) {}

    GtkWidget* entry(const MenuEntry& e) {
        switch (e.kind) {
            case MenuEntry::Kind::Separator: return gtk_separator_menu_item_new();
            case MenuEntry::Kind::Submenu: return submenu(e);
            case MenuEntry::Kind::Standard: return standard(e);
            case MenuEntry::Kind::Check: return check(e);
            case MenuEntry::Kind::Item: break;
        }
        // A label without mnemonics shows underscores in a caption as they are.
        GtkWidget* item = gtk_menu_item_new_with_label(e.caption.c_str());
        // The item owns its copy of the id, since the menu data may be gone when it is clicked.
        g_object_set_data_full(G_OBJECT(item), kIdKey, g_strdup(e.id.c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(on_item), const_cast<MenuActions*>(&actions_));
        add_accelerator(item, e.accelerator, accelerators_);
        return item;
    }

    GtkWidget* submenu(const MenuEntry& e) {
        GtkWidget* item = gtk_menu_item_new_with_label(e.caption.c_str());
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(menu), accelerators_);
        for (const MenuEntry& child : e.entries) {
            // Goes back through entry, so submenus nest as deep as the data does and check items
            // are collected in reading order.
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry(child));
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
        return item;
    }

    // Empties the builder's list, so it is called once, after the walk.
    std::vector<MenuCheckBinding> take_checks() { return std::move(checks_); }

private:
    // Standard items get neither an id nor an accelerator; an accelerator in the data is not used
    // here.
    GtkWidget* standard(const MenuEntry& e) {
        GtkWidget* item = gtk_menu_item_new_with_label(e.caption.c_str());
        auto* binding = new StandardBinding{&actions_, e.standard};
        // The binding is freed with the closure, when the handler is disconnected or the item
        // destroyed.
        g_signal_connect_data(
            item, "activate", G_CALLBACK(on_standard), binding,
            [](gpointer b, GClosure*) { delete static_cast<StandardBinding*>(b); }, GConnectFlags{});
        return item;
    }

    GtkWidget* check(const MenuEntry& e) {
        GtkWidget* item = gtk_check_menu_item_new_with_label(e.caption.c_str());
        // Set before the handler is connected, so the initial mark does not reach the listener as
        // a click.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), e.checked ? TRUE : FALSE);
        g_object_set_data_full(G_OBJECT(item), kIdKey, g_strdup(e.id.c_str()), g_free);
        const gulong handler = g_signal_connect(item, "activate", G_CALLBACK(on_item),
                                                const_cast<MenuActions*>(&actions_));
        add_accelerator(item, e.accelerator, accelerators_);
        checks_.push_back({e.id, std::make_shared<CheckHandle>(GTK_CHECK_MENU_ITEM(item), handler)});
        return item;
    }

    GtkAccelGroup* accelerators_;
    const MenuActions& actions_;
    std::vector<MenuCheckBinding> checks_;
};

}  // namespace

// The bar comes back unshown and with a floating reference, which the container it is packed into
// takes over.
NativeMenu build_native_menu(const MenuBar& bar, GtkAccelGroup* accelerators, const MenuActions& actions) {
    Builder builder(accelerators, actions);
    GtkWidget* menu_bar = gtk_menu_bar_new();
    for (const MenuEntry& submenu : bar.submenus) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_bar), builder.entry(submenu));
    }
    return {menu_bar, builder.take_checks()};
}

}  // namespace velkora::shell
