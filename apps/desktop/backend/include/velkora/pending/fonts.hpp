#pragma once
// Stand-in for the font set of the PDF text component until it is linked.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkora::pending {

// One typeface of the set, with the names the word layer shows.
struct FontFace {
    std::string name;             // the identifier edits name it by, compared byte for byte
    std::string label;            // the name shown to the user
    std::string postscript_name;  // the FontName it carries when embedded
};

struct FontSet {
    std::size_t typeface_count = 0;
    std::vector<FontFace> faces;  // in the order of preference
};

// The first face whose name equals `name` exactly, or null.
inline const FontFace* font_by_name(const FontSet& set, std::string_view name) {
    for (const FontFace& face : set.faces)
        if (face.name == name) return &face;
    return nullptr;
}

inline constexpr std::string_view kFontsNotConnectedText =
    "модуль шрифтов ещё не подключён к программе";

// Always fails with kFontsNotConnectedText.
std::expected<std::shared_ptr<const FontSet>, std::string> load_font_set(
    const std::optional<std::filesystem::path>& resource_folder);

}  // namespace velkora::pending

namespace velkora {
using FontSet = pending::FontSet;
using FontFace = pending::FontFace;
using pending::font_by_name;
}
