#pragma once
// Keyboard accelerators of the menu data ("CmdOrCtrl+Shift+S") in the toolkit's syntax.

#include <optional>
#include <string>
#include <string_view>

namespace velkora::window {

// The GTK accelerator text of `text`: modifiers and one key joined by "+", modifiers without
// case ("CmdOrCtrl", "CommandOrControl", "Ctrl", "Control" → "<Control>"; "Shift"; "Alt",
// "Option" → "<Alt>"; "Super", "Cmd", "Command", "Meta" → "<Super>"), the key a letter, a digit,
// punctuation ("=", "-", ",", "[", "]", "+", …) or a named key ("Up", "F5", "PageDown", "Plus",
// …). "CmdOrCtrl+Shift+S" → "<Control><Shift>s". None when the text cannot be read: no key,
// two keys, or an unknown name; the item then has no accelerator.
std::optional<std::string> gtk_accelerator(std::string_view text);

}  // namespace velkora::window
