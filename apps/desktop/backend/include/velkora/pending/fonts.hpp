#pragma once
// Stand-in for the font set of the PDF text component until it is linked.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velkora::pending {

struct FontSet {
    std::size_t typeface_count = 0;
};

inline constexpr std::string_view kFontsNotConnectedText =
    "модуль шрифтов ещё не подключён к программе";

// Always fails with kFontsNotConnectedText.
std::expected<std::shared_ptr<const FontSet>, std::string> load_font_set(
    const std::optional<std::filesystem::path>& resource_folder);

}  // namespace velkora::pending

namespace velkora {
using FontSet = pending::FontSet;
}
