#pragma once
// The interface's font. The page's style sheet names its font as a list of families in order of
// preference, most of them other systems' interface fonts. The web engine asks fontconfig for
// each family it lacks again for every size and weight the page draws text in, which made the
// page's first layout several times longer than the layout itself. The window hands the page the
// same list narrowed to the families this machine has, as the custom property
// --interface-font of a user style sheet; the page draws with the font it would have chosen from
// the whole list, and without the window (the interface's own tests) the whole list applies.

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velkora::shell {

// The families of the page's list, in its order; the generic family that ends it is not among
// them. The page's style sheet holds the same list (a test compares the two).
inline constexpr std::array<std::string_view, 6> kInterfaceFontPreference = {
    "-apple-system", "BlinkMacSystemFont", "SF Pro Text", "Segoe UI", "Roboto", "PT Sans"};
inline constexpr std::string_view kInterfaceFontGeneric = "sans-serif";

// A CSS font-family value: the families of the preference for which `installed` holds, each
// quoted, in their order, then the generic family.
std::string installed_font_stack(const std::function<bool(std::string_view)>& installed);

// Whether fontconfig has a font of this family (names compared as fontconfig does, ignoring case
// and blanks).
bool has_font_family(std::string_view family);

// Starts looking the interface's families up in fontconfig on a thread of its own; the first
// call starts it, later ones do nothing. Fontconfig reads its configuration and caches first.
void start_interface_font_lookup();

// The user style sheet that sets --interface-font on the page's root, from the lookup (started
// here when nobody started it), once it has ended; nothing when it has not ended within `wait`
// (fontconfig rebuilding its caches after new fonts were installed): the page then keeps its
// whole list, and the window goes on without waiting for fontconfig.
std::optional<std::string> interface_font_style_sheet(std::chrono::milliseconds wait);

}  // namespace velkora::shell
