// Font bytes: held in memory or mapped from a file, and a mapped file that shrinks, vanishes or
// is replaced while it is mapped.

#include "velkora-pdf/font_bytes.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "velkora-test-support/temp_folder.hpp"

#include "test_support.hpp"

namespace velkora::pdf {
namespace {

namespace fs = std::filesystem;
using velkora::testing::TempFolder;

// Three pages and a bit of distinct bytes, so that a page lost at the end shows.
std::string pages_of_bytes() {
    std::string bytes(3 * 4096 + 100, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

TEST(FontBytes, MappedFileReadsAsTheFile) {
    const TempFolder folder;
    const std::string contents = pages_of_bytes();
    const std::string path = folder.write("face.ttf", contents);
    auto bytes = FontBytes::map_file(path);
    ASSERT_OK(bytes);
    EXPECT_TRUE((*bytes)->mapped());
    EXPECT_EQ((*bytes)->view(), contents);
    EXPECT_FALSE((*bytes)->damaged());

    const SharedFontBytes held = FontBytes::hold("held");
    EXPECT_FALSE(held->mapped());
    EXPECT_EQ(held->view(), "held");
}

TEST(FontBytes, FilesThatCannotBeMapped) {
    const TempFolder folder;
    auto empty = FontBytes::map_file(folder.write("empty.ttf", ""));
    ASSERT_OK(empty);
    EXPECT_TRUE((*empty)->empty());
    EXPECT_FALSE((*empty)->mapped());

    struct Case {
        const char* what;
        fs::path path;
    };
    for (const Case& c : {Case{"missing", folder / "missing.ttf"}, Case{"a folder", folder.path()}}) {
        auto failed = FontBytes::map_file(c.path);
        ASSERT_FALSE(failed.has_value()) << c.what;
        EXPECT_EQ(failed.error().kind(), PdfErrorKind::Io) << c.what;
        EXPECT_NE(pdf_error_to_string(failed.error()).find(c.path.string()), std::string::npos) << c.what;
    }
}

// Cutting the file under the mapping would make the lost pages fault; they read as zeros and
// the bytes are marked damaged, while the pages still in the file read as before.
TEST(FontBytes, FileCutUnderTheMappingReadsZerosPastItsEnd) {
    const TempFolder folder;
    const std::string contents = pages_of_bytes();
    const std::string path = folder.write("face.ttf", contents);
    auto bytes = FontBytes::map_file(path);
    ASSERT_OK(bytes);
    ASSERT_TRUE((*bytes)->mapped());
    fs::resize_file(path, 100);

    const std::string_view view = (*bytes)->view();
    EXPECT_EQ(view.back(), '\0');
    EXPECT_TRUE((*bytes)->damaged());
    EXPECT_EQ(view.substr(0, 100), std::string_view(contents).substr(0, 100));
    EXPECT_EQ(view.substr(2 * 4096, 10), std::string(10, '\0'));
}

// A file removed, or replaced by another renamed over it, keeps its contents under the mapping.
TEST(FontBytes, FileRemovedOrReplacedKeepsItsBytes) {
    const TempFolder folder;
    const std::string contents = pages_of_bytes();
    for (const bool replace : {false, true}) {
        const std::string path = folder.write("face.ttf", contents);
        auto bytes = FontBytes::map_file(path);
        ASSERT_OK(bytes);
        fs::remove(path);
        if (replace) fs::rename(folder.write("other.ttf", "another file"), path);
        EXPECT_EQ((*bytes)->view(), contents) << replace;
        EXPECT_FALSE((*bytes)->damaged()) << replace;
    }
}

// A fault in a mapping that is not guarded still ends the process, as it would without the guard:
// by SIGBUS, or through the handler installed before (a sanitizer's, which reports and exits).
TEST(FontBytesDeathTest, FaultsOutsideGuardedMappingsStillEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TempFolder folder;
    const std::string path = folder.write("face.ttf", pages_of_bytes());
    auto guarded = FontBytes::map_file(path);  // the handler is in place
    ASSERT_OK(guarded);
    EXPECT_DEATH(
        {
            std::FILE* file = std::fopen(path.c_str(), "r");
            void* raw = ::mmap(nullptr, 3 * 4096, PROT_READ, MAP_SHARED, ::fileno(file), 0);
            if (::truncate(path.c_str(), 0) != 0) std::_Exit(0);
            const volatile char* last = static_cast<const char*>(raw) + 3 * 4096 - 1;
            (void)*last;
            std::_Exit(0);  // only when the fault was swallowed
        },
        "");
}

}  // namespace
}  // namespace velkora::pdf
