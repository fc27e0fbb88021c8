#pragma once
// The menu bar of the window built from the menu data: items with their ids and accelerators,
// the check items, the standard items and the separators. Main thread only.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "velkora-app/menu.hpp"

namespace velkora::shell {

struct NativeMenu {
    GtkWidget* bar = nullptr;
    std::vector<MenuCheckBinding> checks;  // every check item with its id, in bar order
};

struct MenuActions {
    std::function<void(std::string_view id)> item;  // an item with an id was activated
    std::function<void(StandardAction)> standard;   // a standard item was activated
};

// Builds the bar; accelerators go into `accelerators`, an accelerator text that cannot be read
// leaves its item without one. The actions must outlive the bar.
NativeMenu build_native_menu(const MenuBar& bar, GtkAccelGroup* accelerators, const MenuActions& actions);

}  // namespace velkora::shell
