/*
 * Translates accelerators from the menu's notation into the form GTK parses, for example
 * "CmdOrCtrl+Shift+S" into "<Control><Shift>s". split_parts cuts the text at the plus signs, each
 * part but the last is looked up as a modifier, and key_name translates the last one. A part that
 * is not recognised makes the whole result nullopt, so a shortcut is never installed with a
 * modifier missing.
 */
#include "velkora-app/window/accelerators.hpp"

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "velkora-app-base/text.hpp"

namespace velkora::window {
namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// Several spellings lead to one modifier. "CmdOrCtrl" means Control here, while a plain "Cmd"
// means Super. As in the tables below, the size must equal the number of rows, because spare empty
// rows would match an empty name.
constexpr std::array<Pair, 10> kModifiers = {{
    {"CmdOrCtrl", "<Control>"},
    {"CommandOrControl", "<Control>"},
    {"Ctrl", "<Control>"},
    {"Control", "<Control>"},
    {"Shift", "<Shift>"},
    {"Alt", "<Alt>"},
    {"Option", "<Alt>"},
    {"Super", "<Super>"},
    {"Cmd", "<Super>"},
    {"Command", "<Super>"},
}};

// GTK expects key names for these characters, not the characters themselves: "CmdOrCtrl+=" becomes
// "<Control>equal".
constexpr std::array<Pair, 14> kPunctuation = {{
    {"=", "equal"},
    {"-", "minus"},
    {",", "comma"},
    {".", "period"},
    {"/", "slash"},
    {"\\", "backslash"},
    {";", "semicolon"},
    {"'", "apostrophe"},
    {"`", "grave"},
    {"[", "bracketleft"},
    {"]", "bracketright"},
    {"+", "plus"},
    {"*", "asterisk"},
    {"_", "underscore"},
}};

// The right-hand names are matched by GTK letter for letter, hence the mixed spelling of "space",
// "BackSpace" and "Page_Up".
constexpr std::array<Pair, 22> kNamedKeys = {{
    {"Up", "Up"},
    {"Down", "Down"},
    {"Left", "Left"},
    {"Right", "Right"},
    {"Enter", "Return"},
    {"Return", "Return"},
    {"Tab", "Tab"},
    {"Space", "space"},
    {"Backspace", "BackSpace"},
    {"Delete", "Delete"},
    {"Escape", "Escape"},
    {"Esc", "Escape"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"},
    {"Insert", "Insert"},
    {"Plus", "plus"},
    {"Minus", "minus"},
    {"Equal", "equal"},
    {"Comma", "comma"},
    {"Period", "period"},
}};

// The returned view points into one of the constant tables, so it stays valid after the call.
std::optional<std::string_view> lookup(std::span<const Pair> table, std::string_view name, bool ignore_case) {
    for (const auto& [from, to] : table) {
        if (ignore_case ? equal_ascii_case(from, name) : from == name) return to;
    }
    return std::nullopt;
}

// "F1" … "F24".
std::optional<std::string> function_key(std::string_view name) {
    // At most two digits get through, so the sum below cannot overflow.
    if (name.size() < 2 || name.size() > 3 || (name[0] != 'F' && name[0] != 'f')) return std::nullopt;
    int number = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    // Refuses "F0", "F25" and a leading zero as in "F05"; "f5" is accepted and returned as "F5".
    if (number < 1 || number > 24 || name[1] == '0') return std::nullopt;
    return "F" + std::string(name.substr(1));
}

// A single character is a letter, a digit or punctuation; anything longer is a named key or a
// function key. A letter outside ASCII takes several bytes in UTF-8, so it reaches the second path
// and gives nullopt.
std::optional<std::string> key_name(std::string_view key) {
    if (key.size() == 1) {
        const char c = key[0];
        // Letters are lowered because Shift is expressed by its own modifier, not by the case of
        // the key.
        if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c - 'A' + 'a'));
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return std::string(1, c);
        if (auto name = lookup(kPunctuation, key, false)) return std::string(*name);
        return std::nullopt;
    }
    if (auto name = lookup(kNamedKeys, key, true)) return std::string(*name);
    return function_key(key);
}

// The parts between the "+" signs; a "+" right after a separator (or at the start) is the key.
std::vector<std::string_view> split_parts(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('+', start);
        // In "Ctrl++" the second part starts at 5 with a "+", so the search goes on from 6, finds
        // nothing, and the rest, "+", becomes the key.
        if (end == start) end = text.find('+', start + 1);  // a part that is the "+" key itself
        if (end == std::string_view::npos) {
            // The loop ends only here, so there is at least one part and back() in the caller is
            // valid. "Ctrl+" ends with an empty part, which key_name refuses.
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::optional<std::string> gtk_accelerator(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const std::vector<std::string_view> parts = split_parts(text);
    std::string accelerator;
    // Stops before the last part, which is the key. A lone "F5" has no modifiers and skips the
    // loop.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto modifier = lookup(kModifiers, parts[i], true);
        if (!modifier) return std::nullopt;
        // Two spellings of one modifier count once: "Ctrl+Control+S" gives "<Control>s".
        if (accelerator.find(*modifier) == std::string::npos) accelerator += *modifier;
    }
    const auto key = key_name(parts.back());
    if (!key) return std::nullopt;
    return accelerator + *key;
}

}  // namespace velkora::window
