#pragma once
// The native menu bar of the application: its fixed content, its theme check items and its
// events.
//
// The content is plain data: the shell turns it into native widgets (Shell::install_menu) and
// reports every click on an item with an id through the menu listener that setup registers.

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-app-base/menu_bar.hpp"

namespace velkora {

class Shell;

// The fixed menu of the application: "Файл", "Правка", "Вид", "Документ", "Окно", "Настройки"
// (with the submenu "Тема") and "Справка".
MenuBar app_menu_bar();

// The three theme check items: ("system", item), ("light", item), ("dark", item).
using ThemeMenuItems = std::vector<std::pair<std::string, std::shared_ptr<MenuCheckHandle>>>;

// Installs app_menu_bar() through the shell and returns its theme items in the order above, or
// the shell's error when the menu cannot be built (nothing is installed then), or
// MenuThemeItemsMissing when the shell answers fewer theme items. Main thread only.
std::expected<ThemeMenuItems, AppError> build_app_menu(Shell& shell);

// The menu listener: sends the event "menu" with the item's id (a JSON string) to the page.
// Delivery failures are dropped.
void forward_menu_event(Shell& shell, std::string_view id);

}  // namespace velkora
