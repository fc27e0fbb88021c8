/*
 * Works out where the PDFium library may lie. The places come from the environment, the caller's
 * resource folder, the executable's own folder and a build tree, and become a list of file paths
 * in that order of preference. The paths are not checked for existence, so whoever loads them must
 * do that.
 */
#include "velkora-pdfium/library_search.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace velkora::pdfium {
namespace fs = std::filesystem;
namespace {

// Whether `text` is well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1Fu, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0Fu, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07u, minimum = 0x10000;
        } else {
            // Continuation bytes end here, as do 0xC0 and 0xC1, which could only start overlong
            // forms, and leads above 0xF4, which would pass U+10FFFF.
            return false;
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) return false;
            // Each continuation byte adds six bits: 0xC3 0xA9 gives 3, then 3 * 64 + 41 = 233,
            // that is U+00E9.
            code = (code << 6) | (next & 0x3Fu);
        }
        // The bytes E0 80 80 pass the tests above but give 0, below the minimum 0x800, so they are
        // refused as overlong.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::optional<fs::path> running_executable_folder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return std::nullopt;
    return exe.parent_path();
}

}  // namespace

std::string pdfium_library_file_name() { return "libpdfium.so"; }

PdfiumSearchPlaces pdfium_search_places(const std::optional<fs::path>& resource_folder) {
    PdfiumSearchPlaces places;
    if (const char* value = std::getenv("VELKORA_PDFIUM_PATH"); value && is_valid_utf8(value)) {
        places.environment_value = value;
    }
    places.resource_folder = resource_folder;
    places.executable_folder = running_executable_folder();
    // An empty value counts as unset; it would otherwise add the bare relative name libpdfium.so
    // as a candidate.
    if (const char* value = std::getenv("VELKORA_BUILD_TREE"); value && *value && is_valid_utf8(value))
        places.build_tree = fs::path(value);
    return places;
}

std::vector<fs::path> pdfium_library_candidates(const PdfiumSearchPlaces& places) {
    const std::string file_name = pdfium_library_file_name();
    std::vector<fs::path> candidates;
    if (places.environment_value) {
        const fs::path value(*places.environment_value);
        std::error_code ec;
        // The value may name the library or its folder: a folder gets the file name added, and
        // anything else, even a path that does not exist, is taken as the file itself.
        candidates.push_back(fs::is_directory(value, ec) ? value / file_name : value);
    }
    if (places.resource_folder) candidates.push_back(*places.resource_folder / file_name);
    if (places.executable_folder) candidates.push_back(*places.executable_folder / file_name);
    if (places.build_tree) candidates.push_back(*places.build_tree / file_name);
    return candidates;
}

std::vector<fs::path> find_pdfium_library(const std::optional<fs::path>& resource_folder) {
    return pdfium_library_candidates(pdfium_search_places(resource_folder));
}

}  // namespace velkora::pdfium
