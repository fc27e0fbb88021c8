#pragma once
// Where the PDFium library is looked for.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velkora::pdfium {

// The file name of the library on this platform: "libpdfium.so".
std::string pdfium_library_file_name();

// The places one search looks at, in their order.
struct PdfiumSearchPlaces {
    // The value of VELKORA_PDFIUM_PATH: a folder holding the library, or the library file.
    std::optional<std::string> environment_value;
    std::optional<std::filesystem::path> resource_folder;
    std::optional<std::filesystem::path> executable_folder;
    // The build's own resource folder, which the build's runs name in VELKORA_BUILD_TREE: a
    // released program carries no path of the build.
    std::optional<std::filesystem::path> build_tree;
};

// The places of this process: VELKORA_PDFIUM_PATH when it is set and valid UTF-8, the given
// resource folder, the folder of the running executable, and VELKORA_BUILD_TREE when it is set.
PdfiumSearchPlaces pdfium_search_places(const std::optional<std::filesystem::path>& resource_folder);

// The candidate files in the order they are tried. An environment value naming an existing
// folder gives that folder joined with the file name; any other value is taken as it is. Does not
// check that the candidates exist.
std::vector<std::filesystem::path> pdfium_library_candidates(const PdfiumSearchPlaces& places);

// pdfium_library_candidates(pdfium_search_places(resource_folder)).
std::vector<std::filesystem::path> find_pdfium_library(const std::optional<std::filesystem::path>& resource_folder);

}  // namespace velkora::pdfium
