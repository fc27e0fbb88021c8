/*
 * Checks the menu bar that app_menu_bar builds and what the shell reports when a menu entry is
 * clicked. The bar is a tree of entries, so recursive helpers flatten it into captions, ids and
 * counts by kind for the tests to compare. One test reads the menu font from the system and looks
 * up a glyph for each character of each caption. The last runs a full harness, clicks two entries
 * and reads back the events.
 */
#include "velkora-app/menu.hpp"

#include <set>

#include <gtest/gtest.h>

#include "velkora-pdf/font_program.hpp"
#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// Adds to the caller's counters and id set and resets nothing, so one set of totals can run over
// several menus. The menu whose entries are passed in is not itself counted; nested submenus are.
void count(const std::vector<MenuEntry>& entries, std::set<std::string>& ids, int& items, int& checks, int& standard,
           int& submenus) {
    for (const MenuEntry& e : entries) {
        switch (e.kind) {
            case MenuEntry::Kind::Item: ++items; break;
            case MenuEntry::Kind::Check: ++checks; break;
            case MenuEntry::Kind::Standard: ++standard; break;
            case MenuEntry::Kind::Separator: break;
            case MenuEntry::Kind::Submenu:
                ++submenus;
                count(e.entries, ids, items, checks, standard, submenus);
                break;
        }
        // The set is shared by the whole walk, so an id repeated in two different menus fails here
        // too. Entries without an id are left out.
        if (!e.id.empty()) {
            EXPECT_TRUE(ids.insert(e.id).second) << e.id;
        }
    }
}

void captions_of(const std::vector<MenuEntry>& entries, std::vector<std::string>& out) {
    for (const MenuEntry& e : entries) {
        if (!e.caption.empty()) out.push_back(e.caption);
        captions_of(e.entries, out);
    }
}

// The code points of well-formed UTF-8 text.
std::u32string code_points(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length, and the mask keeps its payload bits. "Ж" is D0 96:
        // length 2, D0 & 1F = 10, then (10 << 6) | 16 = U+0416.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(c);
        i += length;
    }
    return out;
}

}  // namespace

// The window's menus are drawn in the system's sans-serif, DejaVu Sans: a character it lacks
// shows as a box.
TEST(Menu, EveryCaptionIsDrawnByTheMenuFont) {
    const auto bytes = pdf::FontBytes::hold(read_text("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    const auto font = pdf::FontProgramView::open_sfnt(bytes);
    ASSERT_TRUE(font);
    // Shows that the font covers Cyrillic before any caption is blamed.
    ASSERT_TRUE(font->unicode_glyph(U'Ж'));
    std::vector<std::string> captions;
    captions_of(app_menu_bar().submenus, captions);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_GT(captions.size(), 20U);
    for (const std::string& caption : captions)
        for (const char32_t c : code_points(caption))
            EXPECT_TRUE(font->unicode_glyph(c)) << caption << ": U+" << std::hex << static_cast<std::uint32_t>(c);
}

TEST(Menu, TheBarHoldsEveryItemOnce) {
    const MenuBar bar = app_menu_bar();
    std::vector<std::string> captions;
    for (const MenuEntry& m : bar.submenus) captions.push_back(m.caption);
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Файл", "Правка", "Вид", "Документ", "Окно", "Настройки", "Справка"}));
    std::set<std::string> ids;
    // Starts at the seven top-level menus, which count never sees; the expected 8 therefore means
    // one nested submenu.
    int items = 0, checks = 0, standard = 0, submenus = static_cast<int>(bar.submenus.size());
    for (const MenuEntry& m : bar.submenus) count(m.entries, ids, items, checks, standard, submenus);
    EXPECT_EQ(ids.size(), 41u);
    EXPECT_EQ(items, 38);
    EXPECT_EQ(checks, 3);
    EXPECT_EQ(standard, 4);
    EXPECT_EQ(submenus, 8);
    // "Окно" holds only the two tab items.
    EXPECT_EQ(bar.submenus[4].entries.size(), 2u);
}

TEST(Menu, ThemeItemsAndMenuEvents) {
    Harness h;
    auto items = h.state().theme_items.lock();
    std::vector<std::string> names;
    for (const auto& [name, item] : *items) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"system", "light", "dark"}));
    EXPECT_EQ(h.shell.check_marks(),
              (std::map<std::string, bool>{{"theme-dark", false}, {"theme-light", false}, {"theme-system", true}}));

    h.shell.click_menu("save-as");
    h.shell.click_menu("theme-dark");
    const auto events = h.shell.events();
    // Stops the test here on a wrong count, since the lines below index both events.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "menu");
    EXPECT_EQ(events[0].payload, Json("save-as"));
    EXPECT_EQ(events[1].payload, Json("theme-dark"));
}
