// The interface's font list narrowed to this machine's families: the same order and the generic
// family last, the families looked up in the machine's own fontconfig, and the list the same as
// the one the page's style sheet names.

#include "interface_font.hpp"

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace velkora::shell;

TEST(InterfaceFont, KeepsTheInstalledFamiliesInTheirOrderBeforeTheGenericOne) {
    struct Case {
        std::set<std::string_view> installed;
        std::string stack;
    };
    const std::vector<Case> cases = {
        {{}, "sans-serif"},
        {{"PT Sans"}, "'PT Sans', sans-serif"},
        {{"PT Sans", "Roboto"}, "'Roboto', 'PT Sans', sans-serif"},
        {{"PT Sans", "-apple-system", "Segoe UI"}, "'-apple-system', 'Segoe UI', 'PT Sans', sans-serif"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(installed_font_stack([&](std::string_view family) { return c.installed.contains(family); }), c.stack);
    }
}

TEST(InterfaceFont, FamiliesAreThoseOfTheMachinesFontconfig) {
    // The set-up installs DejaVu and PT Sans; nobody has a family of this name.
    EXPECT_TRUE(has_font_family("DejaVu Sans"));
    EXPECT_TRUE(has_font_family("pt sans"));
    EXPECT_FALSE(has_font_family("Velkora No Such Family"));
    EXPECT_FALSE(has_font_family("-apple-system"));
    EXPECT_EQ(interface_font_style_sheet(std::chrono::minutes(1)),
              ":root { --interface-font: " + installed_font_stack(has_font_family) + "; }");
}

TEST(InterfaceFont, TheListIsThePageStyleSheets) {
    std::ifstream in(VELKORA_BASE_CSS);
    ASSERT_TRUE(in) << VELKORA_BASE_CSS;
    std::stringstream text;
    text << in.rdbuf();
    const std::string css = text.str();
    std::smatch found;
    ASSERT_TRUE(std::regex_search(css, found, std::regex(R"(var\(\s*--interface-font,([^)]*)\))")))
        << "no font-family with --interface-font in " << VELKORA_BASE_CSS;
    std::vector<std::string> families;
    std::stringstream list(found[1]);
    for (std::string family; std::getline(list, family, ',');) {
        const auto first = family.find_first_not_of(" \n'");
        const auto last = family.find_last_not_of(" \n'");
        families.push_back(first == std::string::npos ? "" : family.substr(first, last - first + 1));
    }
    std::vector<std::string> expected(kInterfaceFontPreference.begin(), kInterfaceFontPreference.end());
    expected.emplace_back(kInterfaceFontGeneric);
    EXPECT_EQ(families, expected);
}

}  // namespace
