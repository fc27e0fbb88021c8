/*
 * Pins down where the library is looked for and in which order. The list of candidates is first
 * built from places given by hand, then the places are read from the running process. Tests that
 * depend on the environment value construct a ScopedPdfiumPath before searching, with nullptr for
 * no value.
 */
#include "velkora-pdfium/library_search.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace velkora::pdfium {
namespace {
namespace fs = std::filesystem;
using testing::TempFolder;

using testing::ScopedPdfiumPath;

TEST(LibrarySearch, FileNameOnLinux) { EXPECT_EQ(pdfium_library_file_name(), "libpdfium.so"); }

TEST(LibrarySearch, CandidatesInOrder) {
    TempFolder temp;
    const fs::path folder = temp.path() / "pdfium";
    const fs::path file = temp.path() / "custom.so";
    // The folder and the file are made on disk because the two are expected to be treated
    // differently: a value naming a folder gets libpdfium.so appended, one naming a file is taken
    // as it is.
    fs::create_directories(folder);
    testing::write_file(file, {1, 2, 3});
    const fs::path missing = temp.path() / "nowhere" / "lib.so";
    const fs::path resources = "/opt/velkora";
    const fs::path executable = "/usr/lib/velkora";
    const fs::path build = "/build/apps/desktop/backend";

    // A place left at nullopt adds no candidate; the others keep the order environment, resources,
    // executable, build tree.
    struct Case {
        std::optional<std::string> environment;
        std::optional<fs::path> resource_folder;
        std::optional<fs::path> executable_folder;
        std::optional<fs::path> build_tree;
        std::vector<fs::path> expected;
    };
    const Case cases[] = {
        {folder.string(),
         resources,
         executable,
         build,
         {folder / "libpdfium.so", resources / "libpdfium.so", executable / "libpdfium.so", build / "libpdfium.so"}},
        {file.string(),
         resources,
         executable,
         build,
         {file, resources / "libpdfium.so", executable / "libpdfium.so", build / "libpdfium.so"}},
        // A value that names nothing is still tried (and skipped when loading).
        {missing.string(),
         std::nullopt,
         executable,
         build,
         {missing, executable / "libpdfium.so", build / "libpdfium.so"}},
        {std::nullopt, std::nullopt, executable, build, {executable / "libpdfium.so", build / "libpdfium.so"}},
        {std::nullopt, std::nullopt, std::nullopt, build, {build / "libpdfium.so"}},
        // A released program, whose runs name no build: only its own places.
        {std::nullopt, resources, executable, std::nullopt, {resources / "libpdfium.so", executable / "libpdfium.so"}},
    };
    for (const Case& c : cases) {
        const PdfiumSearchPlaces places{c.environment, c.resource_folder, c.executable_folder, c.build_tree};
        EXPECT_EQ(pdfium_library_candidates(places), c.expected) << "environment " << c.environment.value_or("(unset)");
    }
}

TEST(LibrarySearch, PlacesOfTheProcess) {
    const ScopedPdfiumPath path("/opt/pdfium");
    const PdfiumSearchPlaces places = pdfium_search_places(fs::path("/res"));
    EXPECT_EQ(places.environment_value, "/opt/pdfium");
    EXPECT_EQ(places.resource_folder, fs::path("/res"));
    ASSERT_TRUE(places.executable_folder.has_value());
    // The executable here is this test program, so its folder must contain the program's own file.
    EXPECT_TRUE(fs::exists(*places.executable_folder / "velkora-pdfium-tests"));
    // Stops the test when the variable is unset, since the next line would build a path from a
    // null pointer.
    ASSERT_NE(std::getenv("VELKORA_BUILD_TREE"), nullptr);
    EXPECT_EQ(places.build_tree, fs::path(std::getenv("VELKORA_BUILD_TREE")));
}

TEST(LibrarySearch, EnvironmentValueThatIsNotUtf8IsIgnored) {
    // The bytes FF and FE never occur in UTF-8.
    const ScopedPdfiumPath path("/opt/\xff\xfe/pdfium");
    EXPECT_FALSE(pdfium_search_places(std::nullopt).environment_value.has_value());
}

TEST(LibrarySearch, UnsetEnvironmentAddsNoCandidate) {
    const ScopedPdfiumPath path(nullptr);
    const auto candidates = find_pdfium_library(std::nullopt);
    // With neither an environment value nor a resource folder, the executable's folder and the
    // build tree remain, in that order.
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates.back().filename(), "libpdfium.so");
}

}  // namespace
}  // namespace velkora::pdfium
