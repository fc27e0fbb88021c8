#pragma once
// The native menu bar: its fixed content, its theme check items and its events.
//
// The content is plain data: the shell turns it into native widgets (Shell::install_menu) and
// reports every click on an item with an id through the menu listener that setup registers.

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velkora {

class Shell;

// Items of the shell with a standard action; they have no id of the application's own.
enum class StandardAction { Quit, Copy, Paste, SelectAll };

struct MenuEntry {
    enum class Kind { Item, Check, Standard, Separator, Submenu };
    Kind kind = Kind::Item;
    std::string id;           // kebab-case id of Item and Check; empty otherwise
    std::string caption;      // every kind but Separator
    std::string accelerator;  // "CmdOrCtrl+Shift+S" style; empty for none
    bool checked = false;     // Check only: the state when built
    StandardAction standard = StandardAction::Quit;  // Standard only
    std::vector<MenuEntry> entries;                  // Submenu only
};

// The bar: its submenus in order. Every item is enabled and stays so.
struct MenuBar {
    std::vector<MenuEntry> submenus;
};

// The fixed menu of the application: "Файл", "Правка", "Вид", "Документ", "Окно", "Настройки"
// (with the submenu "Тема") and "Справка".
MenuBar app_menu_bar();

// A check item of the installed menu. set_checked may be called from any thread; the shell
// carries it out on its own thread without making the caller wait, and it must not fire a
// menu event.
class MenuCheckHandle {
public:
    virtual ~MenuCheckHandle() = default;
    virtual void set_checked(bool checked) = 0;
};

// What Shell::install_menu hands back: every check item of the bar with its id, in bar order.
struct MenuCheckBinding {
    std::string id;
    std::shared_ptr<MenuCheckHandle> handle;
};

// The three theme check items: ("system", item), ("light", item), ("dark", item).
using ThemeMenuItems = std::vector<std::pair<std::string, std::shared_ptr<MenuCheckHandle>>>;

// Installs app_menu_bar() through the shell and returns its theme items in the order above, or
// the shell's error when the menu cannot be built (nothing is installed then). Main thread only.
std::expected<ThemeMenuItems, std::string> build_app_menu(Shell& shell);

// The menu listener: sends the event "menu" with the item's id (a JSON string) to the page.
// Delivery failures are dropped.
void forward_menu_event(Shell& shell, std::string_view id);

}  // namespace velkora
