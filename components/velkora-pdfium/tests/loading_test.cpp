/*
 * Loads engines from lists of candidates and through the default search. Candidates that are
 * missing, are not files or do not bind are passed over until one binds. When none does, the error
 * names them all in order, and adds the reasons for files that were there but did not bind.
 */
#include <gtest/gtest.h>

#include "velkora-pdfium/engine.hpp"
#include "velkora-pdfium/library_search.hpp"

#include "test_support.hpp"

namespace velkora::pdfium {
namespace {
namespace fs = std::filesystem;
using testing::TempFolder;

const fs::path kFakeLibrary = VELKORA_FAKE_PDFIUM;

// The environment value comes first among the candidates, so the last one stays the same library
// even while a test has that variable set.
fs::path real_library() { return find_pdfium_library(std::nullopt).back(); }

TEST(Loading, NothingFoundListsEveryCandidate) {
    TempFolder temp;
    fs::create_directories(temp.path() / "folder" / "libpdfium.so");  // a folder, not a file
    const std::vector<fs::path> candidates = {temp.path() / "missing.so", temp.path() / "folder" / "libpdfium.so",
                                              temp.path() / "other" / "libpdfium.so"};
    const auto engine = load_pdfium_engine_from(candidates);
    ASSERT_FALSE(engine.has_value());
    EXPECT_EQ(engine.error().kind, RenderErrorKind::NotFound);
    // The folder counts as absent, not as a file that failed to bind: the message closes right
    // after the list, with no part about reasons.
    EXPECT_EQ(engine.error().message(), "библиотека PDFium не найдена (искали: " + candidates[0].string() + ", " +
                                            candidates[1].string() + ", " + candidates[2].string() + ")");
}

TEST(Loading, FilesThatDoNotBindAreNamedWithTheirReasons) {
    TempFolder temp;
    const fs::path text_file = temp.path() / "libpdfium.so";
    testing::write_file(text_file, {'n', 'o', 't', ' ', 'E', 'L', 'F', '\n'});
    const fs::path missing = temp.path() / "missing.so";
    const std::vector<fs::path> candidates = {missing, kFakeLibrary, text_file};

    const auto engine = load_pdfium_engine_from(candidates);
    ASSERT_FALSE(engine.has_value());
    // The missing file is in the list but gets no reason of its own; only the two files that exist
    // do, in the order of the candidates.
    const std::string expected_start = "библиотека PDFium не найдена (искали: " + missing.string() + ", " +
                                       kFakeLibrary.string() + ", " + text_file.string() +
                                       "; файл есть, но не привязался: " + kFakeLibrary.string() +
                                       ": нет функции FPDF_GetLastError; " + text_file.string() + ": ";
    // The text is compared exactly up to the last reason, which comes from the system's loader and
    // is only checked for being there.
    const std::string message = engine.error().message();
    EXPECT_TRUE(message.starts_with(expected_start)) << message;
    EXPECT_TRUE(message.ends_with(")")) << message;
    // The loader's own reason follows, without the file name repeated.
    const std::string reason = message.substr(expected_start.size(), message.size() - expected_start.size() - 1);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find(text_file.string()), std::string::npos) << reason;
}

TEST(Loading, LaterCandidateThatBindsWins) {
    TempFolder temp;
    // The missing file and the library that does not bind stand before the real one, so success
    // shows that neither ends the search.
    const std::vector<fs::path> candidates = {temp.path() / "missing.so", kFakeLibrary, real_library()};
    const auto engine = load_pdfium_engine_from(candidates);
    ASSERT_TRUE(engine.has_value()) << engine.error().message();
    EXPECT_EQ(engine->library_path(), real_library());
    EXPECT_EQ(engine->document_cache().size(), 0u);
}

TEST(Loading, DefaultSearchFindsTheVendorLibraryAndLoadsTwice) {
    const testing::ScopedPdfiumPath unset(nullptr);
    const auto first = load_pdfium_engine(std::nullopt);
    ASSERT_TRUE(first.has_value()) << first.error().message();
    // The process keeps one binding; a second engine shares it.
    const auto second = load_pdfium_engine(fs::path("/nonexistent/resources"));
    ASSERT_TRUE(second.has_value()) << second.error().message();
    // The second search had a resource folder that does not exist, and still ends at the same
    // library.
    EXPECT_EQ(first->library_path(), second->library_path());
}

TEST(Loading, EnvironmentFolderWithAFakeLibraryFallsBackToTheNextPlace) {
    // The variable names a folder, whose candidate is its libpdfium.so: the fake library takes
    // part here only under that file name.
    const testing::ScopedPdfiumPath path(kFakeLibrary.parent_path().c_str());
    const auto engine = load_pdfium_engine(std::nullopt);
    ASSERT_TRUE(engine.has_value()) << engine.error().message();
    EXPECT_EQ(engine->library_path(), real_library());
}

}  // namespace
}  // namespace velkora::pdfium
