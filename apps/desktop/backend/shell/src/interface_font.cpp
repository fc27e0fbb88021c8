/*
 * Builds the value of --interface-font by asking fontconfig about each preferred family. The
 * lookup runs once per process on its own thread, and its result stays in one shared future. Both
 * the early start and the style sheet reach that future through font_lookup, so whichever comes
 * first launches the work and the other joins it.
 */
#include "interface_font.hpp"

#include <future>
#include <memory>

#include <fmt/format.h>
#include <fontconfig/fontconfig.h>

namespace velkora::shell {
namespace {

std::string quoted_family(std::string_view family) { return fmt::format("'{}'", family); }

std::shared_future<std::string>& font_lookup() {
    // The static's initialisation is thread-safe and happens once. The async policy matters: a
    // deferred task would never report ready to wait_for. As the last future of an async task, it
    // also makes process exit wait for a lookup still running.
    static std::shared_future<std::string> lookup = std::async(std::launch::async, [] {
                                                        return installed_font_stack(has_font_family);
                                                    }).share();
    return lookup;
}

}  // namespace

// With just Roboto and PT Sans installed the result is 'Roboto', 'PT Sans', sans-serif; with none
// it is sans-serif alone.
std::string installed_font_stack(const std::function<bool(std::string_view)>& installed) {
    std::string stack;
    for (const std::string_view family : kInterfaceFontPreference) {
        if (installed(family)) stack += quoted_family(family) + ", ";
    }
    return stack + std::string(kInterfaceFontGeneric);
}

bool has_font_family(std::string_view family) {
    // Fontconfig needs a terminated string, which a view does not promise.
    const std::string name(family);
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(FcObjectSetCreate(), FcObjectSetDestroy);
    if (!pattern || !objects) return false;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSetAdd(objects.get(), FC_FAMILY);
    // A null configuration is fontconfig's current one, initialised on first use.
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(FcFontList(nullptr, pattern.get(), objects.get()),
                                                                  FcFontSetDestroy);
    return fonts && fonts->nfont > 0;
}

void start_interface_font_lookup() { font_lookup(); }

std::optional<std::string> interface_font_style_sheet(std::chrono::milliseconds wait) {
    const std::shared_future<std::string>& lookup = font_lookup();
    if (lookup.wait_for(wait) != std::future_status::ready) return std::nullopt;
    // Doubled braces are literal ones to fmt.
    return fmt::format(":root {{ --interface-font: {}; }}", lookup.get());
}

}  // namespace velkora::shell
