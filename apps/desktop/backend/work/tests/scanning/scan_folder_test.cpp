// Scan folders, page names and numbers, and the removal of page files handed back.

#include "velkora-work/scanning/scan_folder.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app_base_fixture.hpp"

using namespace velkora;
using namespace velkora::scanning;
using namespace velkora::test_support;

namespace {

// A private temporary folder for the scan folders of one test.
struct Temporary {
    // Must stay before `tmpdir`, whose initialiser reads its path.
    TempDir root;
    ScopedEnv tmpdir{"TMPDIR", root.path().string()};
};

// Counts direct entries only, without descending; a default-constructed iterator marks the end.
std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(ScanFolder, IsMadePrivateInTheTemporaryFolderAndNeverReused) {
    Temporary temporary;
    const fs::path first = create_scan_folder().value();
    const fs::path second = create_scan_folder().value();
    EXPECT_NE(first, second);
    for (const fs::path& folder : {first, second}) {
        EXPECT_EQ(folder.parent_path(), temporary.root.path());
        EXPECT_TRUE(folder.filename().string().starts_with("velkora-scan-"));
        // The mask leaves only the permission bits, which must be exactly 0700: nobody but the
        // owner may read, write or enter.
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_TRUE(is_scan_folder(folder));
    }
    // The link has a fitting name in the right place and leads to a real folder, yet it is
    // refused, so a link cannot pass another folder off as a scan folder.
    fs::create_directory(temporary.root / "velkora-scan-link-target");
    fs::create_directory_symlink(temporary.root / "velkora-scan-link-target", temporary.root / "velkora-scan-1");
    EXPECT_FALSE(is_scan_folder(temporary.root / "velkora-scan-1"));
    // A fitting name is not enough: the folder must lie directly in the temporary folder.
    fs::create_directories(temporary.root / "deeper" / "velkora-scan-2");
    EXPECT_FALSE(is_scan_folder(temporary.root / "deeper" / "velkora-scan-2"));
    EXPECT_FALSE(is_scan_folder(temporary.root / "other"));
}

TEST(ScanFolder, PagesAreNumberedOnAndNeverReplaced) {
    Temporary temporary;
    const fs::path folder = create_scan_folder().value();
    EXPECT_EQ(next_page_number(folder), 1u);
    // A missing folder counts as an empty one instead of being an error.
    EXPECT_EQ(next_page_number(temporary.root / "missing"), 1u);
    for (const char* name : {"page-001.jpg", "page-002.jpg", "page-003.jpg"}) write_text(folder / name, "x");
    EXPECT_EQ(next_page_number(folder), 4u);
    // A page removed from the middle: the count says 3, the highest number 4.
    fs::remove(folder / "page-002.jpg");
    // Pages 1, 3 and 4 remain, so the next number is the highest plus one, 5. The count plus one
    // would be 4 and would collide with an existing page.
    write_text(folder / "page-004.jpg", "x");
    EXPECT_EQ(next_page_number(folder), 5u);

    // The number chosen at opening is provisional. Another file takes page-005.png while this one
    // is being written, so `finish` moves on to 006 and leaves the other file's content alone.
    auto page = PageFile::open(folder).value();
    EXPECT_EQ(page.part_path().filename(), "page-005.part");
    ASSERT_TRUE(page.write("picture"));
    write_text(folder / "page-005.png", "taken meanwhile");
    EXPECT_EQ(page.finish("png").value().filename(), "page-006.png");
    EXPECT_EQ(read_text(folder / "page-005.png"), "taken meanwhile");
    EXPECT_EQ(read_text(folder / "page-006.png"), "picture");
    {
        auto dropped = PageFile::open(folder).value();
        ASSERT_TRUE(dropped.write("half"));
    }
    EXPECT_FALSE(fs::exists(folder / "page-006.part"));
    // Three digits are a minimum width, not a limit, and longer numbers must be read back as well.
    EXPECT_EQ(page_file_name(1000, "png"), "page-1000.png");
    EXPECT_EQ(page_number_of("page-1000.png"), 1000u);
    // A name without digits, or with anything after them, has no number; "page-12a.png" is not
    // read as 12.
    EXPECT_EQ(page_number_of("page-.png"), std::nullopt);
    EXPECT_EQ(page_number_of("page-12a.png"), std::nullopt);
}

// Case is ignored and only the last extension counts, so "a.png.part", a page still being written,
// is not an image. ".png" is a name without an extension.
TEST(ScanFolder, ImagePathsAreKnownByTheirExtension) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/t/page-001.JPG", true}, {"a.jpeg", true}, {"a.TIF", true}, {"a.tiff", true}, {"a.bmp", true},
        {"a.png", true},           {"a.pdf", false}, {".png", false}, {"..", false},    {"a", false},
        {"a.png.part", false},
    };
    for (const auto& [path, image] : cases) EXPECT_EQ(is_image_path(path), image) << path;
}

TEST(ScanFolder, RemovesOnlyPageFilesOfScanFoldersAndTheFolderWithItsLastPage) {
    Temporary temporary;
    const fs::path folder = create_scan_folder().value();
    for (const char* name : {"page-001.jpg", "page-002.jpg", "page-003.jpg"}) write_text(folder / name, "x");
    const fs::path other = temporary.root / "elsewhere";
    write_text(other / "page-001.jpg", "x");
    write_text(temporary.root / "secret.txt", "x");
    // Named like a page and placed in a real scan folder, but leading to a file outside it, which
    // has to survive the removal.
    fs::create_symlink(temporary.root / "secret.txt", folder / "page-009.jpg");

    // Two real pages, a page in a folder that is not a scan folder, and the link. Page 3 is not
    // handed back, so the folder stays.
    remove_scan_files({(folder / "page-001.jpg").string(), (folder / "page-002.jpg").string(),
                       (other / "page-001.jpg").string(), (folder / "page-009.jpg").string()});
    EXPECT_TRUE(fs::exists(folder / "page-003.jpg"));
    EXPECT_FALSE(fs::exists(folder / "page-001.jpg"));
    EXPECT_TRUE(fs::exists(other / "page-001.jpg"));
    EXPECT_TRUE(fs::exists(temporary.root / "secret.txt"));
    // `fs::remove` takes away the link and not its target, which leaves page 3 as the folder's
    // last entry.
    fs::remove(folder / "page-009.jpg");
    // The same path twice: the first removal also takes the folder, and the second must cope with
    // both being gone.
    remove_scan_files({(folder / "page-003.jpg").string(), (folder / "page-003.jpg").string()});
    EXPECT_FALSE(fs::exists(folder));
    // What remains is "elsewhere" and "secret.txt".
    EXPECT_EQ(entries(temporary.root.path()), 2u);
}

TEST(ScanFolder, AFailedCallTakesBackWhatItWrote) {
    Temporary temporary;
    const fs::path made = create_scan_folder().value();
    // `true` marks the folder as made by this call, so `discard` removes it along with the page.
    ScanOutput fresh(made, true);
    write_text(made / "page-001.png", "x");
    fresh.add(made / "page-001.png");
    fresh.discard();
    EXPECT_FALSE(fs::exists(made));

    const fs::path given = create_scan_folder().value();
    write_text(given / "page-001.png", "earlier");
    // `false` marks a folder that was there before the call: `discard` removes only the files
    // passed to `add`, so page-002.png goes while page-001.png and the folder stay.
    ScanOutput later(given, false);
    write_text(given / "page-002.png", "x");
    later.add(given / "page-002.png");
    later.discard();
    EXPECT_TRUE(fs::exists(given / "page-001.png"));
    EXPECT_FALSE(fs::exists(given / "page-002.png"));
}
