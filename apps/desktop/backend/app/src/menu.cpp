/*
 * Describes the application's menu bar as plain data, installs it through the shell and picks out
 * the handles of the theme items. Small builders make the entries, app_menu_bar arranges them into
 * submenus, and build_app_menu matches the installed bindings to the theme table by id. Chosen
 * items go the other way: forward_menu_event emits the item's id as a "menu" event. The ids are
 * therefore the contract between this bar and whoever listens for that event.
 */
#include "velkora-app/menu.hpp"

#include "velkora-expected/try.hpp"
#include "velkora-app-base/shell.hpp"

namespace velkora {
namespace {

using Kind = MenuEntry::Kind;

// MenuEntry is filled by position: kind, id, caption, accelerator, checked state, standard action,
// nested entries. A change in the order of its fields has to be carried into each of these
// builders.
MenuEntry item(std::string id, std::string caption, std::string accelerator = {}) {
    return {Kind::Item, std::move(id), std::move(caption), std::move(accelerator), false, {}, {}};
}

MenuEntry check(std::string id, std::string caption, bool checked) {
    return {Kind::Check, std::move(id), std::move(caption), {}, checked, {}, {}};
}

// The id stays empty here; the action alone says what the entry does.
MenuEntry standard(StandardAction action, std::string caption) {
    return {Kind::Standard, {}, std::move(caption), {}, false, action, {}};
}

MenuEntry separator() { return {Kind::Separator, {}, {}, {}, false, {}, {}}; }

// The entries are taken by value and moved in, which lets a submenu be nested inside another, as
// the theme list is inside the settings.
MenuEntry submenu(std::string caption, std::vector<MenuEntry> entries) {
    return {Kind::Submenu, {}, std::move(caption), {}, false, {}, std::move(entries)};
}

// The theme items: (id, caption); "Как в системе" is checked when built.
constexpr std::pair<std::string_view, std::string_view> kThemeItems[] = {
    {"theme-system", "Как в системе"},
    {"theme-light", "Светлая"},
    {"theme-dark", "Тёмная"},
};
// A new theme id has to begin with this text, or theme_name returns it uncut.
constexpr std::string_view kThemePrefix = "theme-";

// Turns an item id into the bare theme name: "theme-dark" becomes "dark". An id without the prefix
// comes back unchanged, and a repeated prefix is removed entirely.
std::string theme_name(std::string_view id) {
    while (id.starts_with(kThemePrefix)) id.remove_prefix(kThemePrefix.size());
    // Returns an owned string, so the name does not depend on the storage behind id.
    return std::string(id);
}

}  // namespace

MenuBar app_menu_bar() {
    // Filled before the bar is put together, because the finished list is moved into the theme
    // submenu below.
    std::vector<MenuEntry> themes;
    for (const auto& [id, caption] : kThemeItems) {
        // Exactly one item starts checked, the one whose id is "theme-system"; renaming that id in
        // the table alone would leave none checked.
        themes.push_back(check(std::string(id), std::string(caption), id == "theme-system"));
    }
    MenuBar bar;
    // Accelerators are written as modifiers joined by "+", with the key last. This is the notation
    // gtk_accelerator reads: "CmdOrCtrl+Shift+N" becomes "<Control><Shift>n" there.
    bar.submenus = {
        submenu("Файл",
                {item("open", "Открыть…", "CmdOrCtrl+O"), item("scan", "Сканировать…", "CmdOrCtrl+Shift+N"),
                 item("merge", "Объединить файлы…"), separator(), item("save", "Сохранить", "CmdOrCtrl+S"),
                 item("save-as", "Сохранить как…", "CmdOrCtrl+Shift+S"), item("export-md", "Экспорт в Markdown…"),
                 separator(), item("protect", "Защитить паролем…"), item("unprotect", "Снять пароль"), separator(),
                 item("print", "Печать…", "CmdOrCtrl+P"), separator(), item("close", "Закрыть документ", "CmdOrCtrl+W"),
                 separator(), standard(StandardAction::Quit, "Выход")}),
        submenu("Правка",
                {item("undo", "Отменить", "CmdOrCtrl+Z"), separator(), standard(StandardAction::Copy, "Копировать"),
                 standard(StandardAction::Paste, "Вставить"), standard(StandardAction::SelectAll, "Выделить всё"),
                 separator(), item("find", "Найти…", "CmdOrCtrl+F")}),
        submenu(
            "Вид",
            {item("toggle-sidebar", "Боковая панель", "CmdOrCtrl+Alt+S"),
             item("toggle-inspector", "Инспектор", "CmdOrCtrl+Alt+I"), item("assistant", "ИИ Ассистент", "CmdOrCtrl+J"),
             separator(), item("zoom-in", "Крупнее", "CmdOrCtrl+="), item("zoom-out", "Мельче", "CmdOrCtrl+-"),
             item("zoom-fit", "По ширине окна", "CmdOrCtrl+0"), item("zoom-page", "Страница целиком", "CmdOrCtrl+9"),
             item("zoom-actual", "Реальный размер", "CmdOrCtrl+1")}),
        submenu("Документ",
                {item("prev-page", "Предыдущая страница", "CmdOrCtrl+Up"),
                 item("next-page", "Следующая страница", "CmdOrCtrl+Down"),
                 item("go-to-page", "Перейти к странице…", "CmdOrCtrl+Alt+G"), separator(),
                 item("rotate-cw", "Повернуть страницу по часовой", "CmdOrCtrl+R"),
                 item("rotate-ccw", "Повернуть страницу против часовой", "CmdOrCtrl+Shift+R"), separator(),
                 item("delete-pages", "Удалить страницы"), item("insert-blank", "Вставить пустую страницу"),
                 item("insert-file", "Вставить страницы из файла…"),
                 item("extract-pages", "Извлечь страницы в новый файл…"), item("split", "Разделить документ…"),
                 separator(), item("redact-area", "Затереть область…"), separator(), item("enhance", "Улучшить файл"),
                 item("restore", "Исходный вид"), separator(), item("compare", "Сравнить с…", "CmdOrCtrl+Alt+C")}),
        submenu("Окно", {item("next-tab", "Следующая вкладка", "CmdOrCtrl+Shift+]"),
                         item("prev-tab", "Предыдущая вкладка", "CmdOrCtrl+Shift+[")}),
        submenu("Настройки",
                {item("settings", "Параметры…", "CmdOrCtrl+,"), separator(), submenu("Тема", std::move(themes))}),
        submenu("Справка", {item("about", "О программе")}),
    };
    return bar;
}

// Returns pairs of theme name and installed handle, or the shell's own error if the menu cannot be
// installed.
std::expected<ThemeMenuItems, AppError> build_app_menu(Shell& shell) {
    VELKORA_TRY(auto installed, shell.install_menu(app_menu_bar()));
    ThemeMenuItems themes;
    // The table drives the outer loop, so the result keeps the table's order whatever order the
    // shell lists its bindings in.
    for (const auto& [id, caption] : kThemeItems) {
        for (const auto& binding : installed) {
            if (binding.id == id) themes.emplace_back(theme_name(id), binding.handle);
        }
    }
    // A changed id or a binding the shell did not return shows up as a wrong count. With two of
    // the three items found, the error carries the numbers 2 and 3.
    if (themes.size() != std::size(kThemeItems)) {
        return std::unexpected(AppError::of(ErrorKind::MenuThemeItemsMissing, themes.size(), std::size(kThemeItems)));
    }
    return themes;
}

// The payload is a bare JSON string such as "save-as", not an object.
void forward_menu_event(Shell& shell, std::string_view id) { shell.emit("menu", Json(std::string(id))); }

}  // namespace velkora
