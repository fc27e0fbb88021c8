#pragma once
// What a native menu bar is made of, as the shell builds it: plain data of entries and the
// handles of its check items. The application's own menu is velkora-app/menu.hpp.

#include <memory>
#include <string>
#include <vector>

namespace velkora {

// Items of the shell with a standard action; they have no id of the application's own.
enum class StandardAction { Quit, Copy, Paste, SelectAll };

struct MenuEntry {
    enum class Kind { Item, Check, Standard, Separator, Submenu };
    Kind kind = Kind::Item;
    std::string id;                                  // kebab-case id of Item and Check; empty otherwise
    std::string caption;                             // every kind but Separator
    std::string accelerator;                         // "CmdOrCtrl+Shift+S" style; empty for none
    bool checked = false;                            // Check only: the state when built
    StandardAction standard = StandardAction::Quit;  // Standard only
    std::vector<MenuEntry> entries;                  // Submenu only
};

// The bar: its submenus in order. Every item is enabled and stays so.
struct MenuBar {
    std::vector<MenuEntry> submenus;
};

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

}  // namespace velkora
