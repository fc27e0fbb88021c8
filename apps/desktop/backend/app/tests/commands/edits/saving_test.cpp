// Saving through the commands: full rewrites and incremental updates of signed files, password
// protection, save-as, the safe writer's failures, and the document record after a save. Files
// are checked with qpdf, pdfinfo and pdfsig.

#include "velkora-documents/saving.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include <gtest/gtest.h>

#include "velkora-pdf/page_words.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-documents/words/edit/text_edits.hpp"
#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"
#include "document_fixtures.hpp"
#include "test_documents.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// pdfsig prints this text for a signature whose signed bytes still match, so finding it in the
// output of verify() means the save left them alone.
constexpr const char* kSignatureValid = "Signature Validation: Signature is Valid.";

// GoogleTest builds a new fixture object for each test, so the harness and the folder are fresh
// and the numbers handed to documents start at 1 again.
class Saving : public ::testing::Test {
protected:
    Harness h;
    TempDir dir;

    // Copies a fixture into the test folder and opens the copy.
    fs::path open_copy(const std::string& fixture_name, const std::string& as) {
        // Saving writes to the path the document was opened from, so tests that call save on a
        // fixture file work on a copy and leave the shared one as it is.
        const fs::path path = dir / as;
        fs::copy_file(fixture(fixture_name), path);
        open(path);
        return path;
    }
    // Returns void because ASSERT_TRUE needs that. A failure here ends only this helper: the test
    // that called it is marked failed but runs on.
    void open(const fs::path& path) {
        auto opened = h.call("open_document", {{"path", path.string()}});
        ASSERT_TRUE(opened) << opened.error();
    }
    // Records page operations in the active document, one step each, as the page commands do.
    void record(std::vector<PageOp> ops) {
        // One lock covers the whole loop, so the steps are recorded as one uninterrupted run. The
        // operations are moved out of the by-value vector.
        auto locked = lock_active_document(h.state().documents);
        ASSERT_TRUE(locked);
        OpenDocument& document = **locked;
        for (PageOp& op : ops) ASSERT_TRUE(record_page_step(document, std::move(op)));
    }
    template <class F>
    auto with_active(F&& f) {
        // The temporary from lock_active_document lives to the end of the return statement, so f
        // runs with the document held. Plain auto returns by value, so what f yields is copied
        // before the lock goes. A document must be active, since nothing checks the result before
        // it is dereferenced.
        return f(**lock_active_document(h.state().documents));
    }
    // Looks through the whole log of the harness, so an earlier save of the same test would match
    // too. The way of saving must be the very end of the line.
    bool saved_with(const std::string& way) {
        const auto lines = h.log_lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find("сохранено «") != std::string::npos && line.ends_with(way);
        });
    }
};

TEST_F(Saving, UnsignedFileIsRewrittenWholeAndBecomesTheNewStart) {
    const fs::path path = open_copy("text.pdf", "text.pdf");
    // Pages count from 0, so this stands on the second page, the one removed below. After the save
    // only page 0 exists and the view has to move there.
    with_active([](OpenDocument& d) { d.current_page = 1; });
    record({{PageOp::Rotate{0, 90}}, {PageOp::Remove{{1}}}});
    // Taken after the edits and before the save, so the later comparison shows that the save
    // itself raises the revision.
    const std::uint64_t revision = with_active([](OpenDocument& d) { return d.revision; });

    auto view = h.call("save");
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ((*view)["note"], nullptr);
    EXPECT_EQ((*view)["pageCount"], 1);
    EXPECT_EQ((*view)["page"], 0);  // clamped to the shrunk page count
    EXPECT_EQ((*view)["modified"], false);
    EXPECT_EQ((*view)["canUndo"], false);
    EXPECT_TRUE(saved_with("перезапись"));

    const ToolRun check = run_tool("qpdf --check " + quoted(path));
    EXPECT_EQ(check.exit_code, 0) << check.out;
    const ToolRun info = run_tool("pdfinfo -f 1 -l 1 " + quoted(path));
    // The line break in the pattern keeps a count such as 10 from passing as 1.
    EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(Pages: +1\n)"))) << info.out;
    EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(Page +1 rot: +90)"))) << info.out;

    with_active([&](OpenDocument& d) {
        // Compares contents: what the document holds in memory must be what is on disk, because
        // later edits start from these bytes.
        EXPECT_EQ(*d.source_bytes, read_text(path));
        EXPECT_EQ(d.source_bytes, d.pdf->shared_bytes());  // the saved bytes are held once
        EXPECT_TRUE(d.edits.empty());
        EXPECT_GT(d.revision, revision);
        EXPECT_EQ(d.layout, 0U);
        // The generation came from the shared counter: document 1 took 1, the save 2.
        EXPECT_EQ(d.recognition_generation, 2U);
        EXPECT_EQ(d.recognition->lock()->generation, 2U);
    });
    auto second = h.call("open_document", {{"path", fixture("rotated.pdf").string()}});
    ASSERT_TRUE(second);
    // Documents and saves draw on one counter: 1 went to the first document and 2 to its save, so
    // the next document gets 3.
    EXPECT_EQ((*second)["id"], 3);
}

TEST_F(Saving, NotYetPdfNeedsSaveAsAndAnyExtensionIsAccepted) {
    open(fixture("photo-300dpi.jpg"));
    // The document came from a JPEG, so a plain save has no PDF to write to and must refuse, not
    // overwrite the picture.
    auto refused = h.call("save");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Документ ещё не сохранён в PDF: выберите «Сохранить как…»");

    // The extension does not decide the format: notes.txt receives PDF bytes. The document still
    // counts as modified afterwards, while saving to report.pdf below clears that state and
    // renames it.
    auto as_text = h.call("save_as", {{"path", (dir / "notes.txt").string()}});
    ASSERT_TRUE(as_text) << as_text.error();
    EXPECT_EQ((*as_text)["modified"], true);
    EXPECT_TRUE(read_text(dir / "notes.txt").starts_with("%PDF-"));

    auto as_pdf = h.call("save_as", {{"path", (dir / "report.pdf").string()}});
    ASSERT_TRUE(as_pdf) << as_pdf.error();
    EXPECT_EQ((*as_pdf)["fileName"], "report.pdf");
    EXPECT_EQ((*as_pdf)["modified"], false);
    // The same command that was refused at the start now works, because save_as to report.pdf gave
    // the document a PDF of its own.
    ASSERT_TRUE(h.call("save"));
    EXPECT_EQ(run_tool("qpdf --check " + quoted(dir / "report.pdf")).exit_code, 0);
}

TEST_F(Saving, PasswordIsAppliedAtTheNextSaveAndTakenOffAgain) {
    const fs::path path = open_copy("text.pdf", "secret.pdf");
    auto empty = h.call("protect_document", {{"password", ""}});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "Пароль не может быть пустым");

    auto marked = h.call("protect_document", {{"password", "пароль"}});
    ASSERT_TRUE(marked);
    EXPECT_EQ((*marked)["note"], "пароль будет поставлен при сохранении (AES-256)");
    EXPECT_EQ((*marked)["modified"], true);
    // qpdf answers --is-encrypted with exit code 0 for an encrypted file and 2 for a plain one, so
    // 2 shows that marking alone leaves the disk untouched.
    EXPECT_EQ(run_tool("qpdf --is-encrypted " + quoted(path)).exit_code, 2);  // nothing written yet

    // The second round saves without a new protect_document call, so it proves that the password
    // outlives the first save.
    for (int save = 0; save < 2; ++save) {
        ASSERT_TRUE(h.call("save"));
        // Exit code 0 of --requires-password means the file cannot be opened without one.
        EXPECT_EQ(run_tool("qpdf --requires-password " + quoted(path)).exit_code, 0);
        const ToolRun shown = run_tool("qpdf --password=пароль --show-encryption " + quoted(path));
        // Revision 6 together with AESv3 is how PDF names the AES-256 encryption promised in the
        // note.
        EXPECT_NE(shown.out.find("R = 6"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find("AESv3"), std::string::npos) << shown.out;
        // A second reader, poppler, must accept the same non-ASCII password, so the check does not
        // rest on qpdf alone.
        const ToolRun text = run_tool("pdftotext -upw пароль " + quoted(path) + " -");
        EXPECT_EQ(text.exit_code, 0) << text.out;
    }

    // Like protecting, this only marks the document. The file on disk stays encrypted until the
    // save that follows.
    auto unmarked = h.call("unprotect_document");
    ASSERT_TRUE(unmarked);
    EXPECT_EQ((*unmarked)["note"], "пароль будет снят при сохранении");
    ASSERT_TRUE(h.call("save"));
    EXPECT_EQ(run_tool("qpdf --is-encrypted " + quoted(path)).exit_code, 2);
    EXPECT_EQ(run_tool("qpdf --check " + quoted(path)).exit_code, 0);

    auto again = h.call("unprotect_document");  // nothing to take off: nothing changes
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["note"], nullptr);
    EXPECT_EQ((*again)["modified"], false);
}

TEST_F(Saving, FileWithAnEmptyUserPasswordStaysEncrypted) {
    const fs::path path = open_copy("owner-only.pdf", "owner-only.pdf");
    // No password command is called, so whatever encryption the output has was carried over from
    // the opened file.
    ASSERT_TRUE(h.call("save"));
    EXPECT_EQ(run_tool("qpdf --is-encrypted " + quoted(path)).exit_code, 0);
    // Exit code 3 means encrypted but readable without a password, as opposed to 0, password
    // needed, and 2, not encrypted.
    EXPECT_EQ(run_tool("qpdf --requires-password " + quoted(path)).exit_code, 3);  // opens without
}

TEST_F(Saving, FailedWritesLeaveTargetAndDocumentUntouched) {
    open_copy("text.pdf", "text.pdf");
    record({{PageOp::Rotate{0, 180}}});
    // A folder is never replaced by a file.
    const fs::path occupied = dir / "occupied.pdf";
    // Writing a file below occupied.pdf makes that name a folder with something in it, which the
    // save must neither replace nor empty.
    write_text(occupied / "inside.txt", "keep");
    auto replaced = h.call("save_as", {{"path", occupied.string()}});
    ASSERT_FALSE(replaced);
    // This message carries only the file name, while the one for a failed write below carries the
    // full path and the reason.
    EXPECT_EQ(replaced.error(), "Это не обычный файл: «occupied.pdf»");
    EXPECT_EQ(read_text(occupied / "inside.txt"), "keep");

    const fs::path nowhere = dir / "no-such-folder" / "out.pdf";
    auto unwritable = h.call("save_as", {{"path", nowhere.string()}});
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error(), "Не удалось записать «" + nowhere.string() + "»: нет такого файла или папки");

    // The safe writer marks its temporary files with this suffix, so none may be left in the
    // folder after the two failures. The iterator does not descend into subfolders.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_FALSE(entry.path().string().ends_with(kSafeWriteSuffix)) << entry.path();
    with_active([](OpenDocument& d) {
        EXPECT_EQ(edits_of<PageOp>(d).size(), 1U);  // the record stays for the next attempt
        // A failed save_as must not point the document at the new name, or the next plain save
        // would go to the wrong place.
        EXPECT_TRUE(d.path.string().ends_with("/text.pdf"));
    });
}

TEST_F(Saving, RecognisedWordsBecomeTheInvisibleTextOfTheSavedFile) {
    open(fixture("scan.pdf"));
    // Puts finished recognition results straight into the shared state, so the test needs no
    // recogniser and knows each word and box.
    with_active([](OpenDocument& d) {
        auto recognition = d.recognition->lock();
        // The results carry the generation of the document they belong to, the same pairing that
        // the first test checks after a save.
        recognition->generation = d.recognition_generation;
        // Page 0 keeps its words out of reading order; its line puts them in order, and a word
        // that no line names is written after the lines.
        recognition->finished_pages = {
            {0,
             {{"words", 260, 700, 330, 720, 0},
              {"Распознанные", 72, 700, 250, 720, 0},
              {"внизу", 72, 100, 150, 120, 0}}},
            {1, {{"вторая", 72, 600, 160, 620, 0}, {"", 200, 600, 260, 620, 0}}},
        };
        // Each line lists indexes into its page's words. On page 0 the order 1, 0 gives
        // "Распознанные words", and word 2, "внизу", is in no line. On page 1 the line also names
        // a word with empty text.
        recognition->lines = {{0, {RecognizedLine{{1, 0}}}}, {1, {RecognizedLine{{0, 1}}}}};
    });
    const fs::path target = dir / "recognised.pdf";
    ASSERT_TRUE(h.call("save_as", {{"path", target.string()}}));

    EXPECT_EQ(run_tool("qpdf --check " + quoted(target)).exit_code, 0);
    EXPECT_EQ(reader_complaints(target, fixture("scan.pdf")), "");
    const ToolRun first = run_tool("pdftotext -f 1 -l 1 " + quoted(target) + " -");
    EXPECT_NE(first.out.find("Распознанные words"), std::string::npos) << first.out;
    // With -raw pdftotext keeps the order in which the text was written, while the default mode
    // arranges it by position. Only this run therefore shows that the line order was used and that
    // "внизу" came last.
    const ToolRun raw = run_tool("pdftotext -raw -f 1 -l 1 " + quoted(target) + " -");
    EXPECT_TRUE(raw.out.starts_with("Распознанные words\nвнизу\n")) << raw.out;
    const ToolRun second = run_tool("pdftotext -f 2 -l 2 " + quoted(target) + " -");
    EXPECT_NE(second.out.find("вторая"), std::string::npos) << second.out;
    // A font in the list shows that the words were added as real text, not merely left as marks in
    // the scanned picture.
    const ToolRun fonts = run_tool("pdffonts " + quoted(target));
    EXPECT_NE(fonts.out.find("VelkoraGlyphLess"), std::string::npos) << fonts.out;
}

TEST(SafeWrite, ReadOnlyFolderAnswersTheWriteText) {
    // Permission bits do not stop root, so the write would succeed and the test would fail for no
    // reason.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    write_text(dir / "a.pdf", "old");
    ::chmod(dir.path().c_str(), 0500);
    // Mode 0500 allows reading and entering the folder but not creating entries, and the safe
    // writer needs a temporary file beside its target.
    auto written = write_file_safely(dir / "a.pdf", "new");
    ::chmod(dir.path().c_str(), 0700);
    // Checked only after the folder is writable again: an ASSERT that returned earlier would leave
    // a folder whose contents cannot be deleted.
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().text().starts_with("Не удалось записать «" + (dir / "a.pdf").string() + "»: "));
    EXPECT_EQ(read_text(dir / "a.pdf"), "old");
}

// New files of one folder, more than are flushed at once: each is put in place in the order added
// under the first free name, nothing that is there is replaced (a file, a dangling link), and no
// temporary file stays; a writer that goes unfinished leaves nothing behind.
TEST(SafeWrite, NewFilesOfOneFolderGoInPlaceInOrderUnderFreeNames) {
    TempDir dir;
    // Two names are occupied in different ways. The dangling link matters because fs::exists
    // follows links and calls such a name free, although an entry is there.
    write_text(dir / "part-3.pdf", "taken");
    fs::create_symlink(dir / "nowhere", dir / "part-5.pdf");
    // Builds the name giver for one part: for part 3, attempt 0 gives "part-3.pdf", attempt 1
    // "part-3 2.pdf" and attempt 2 "part-3 3.pdf".
    const auto names = [&dir](int part) {
        return [&dir, part](std::uint64_t attempt) {
            return dir /
                   ("part-" + std::to_string(part) + (attempt == 0 ? "" : " " + std::to_string(attempt + 1)) + ".pdf");
        };
    };
    // Derived from the writer's own limit, so the run stays longer than two full groups, with
    // three files over, if that limit changes.
    const int count = 2 * static_cast<int>(NewFilesWriter::kNewFilesAtOnce) + 3;
    {
        // The inner block destroys the writer before the folder is looked at, so anything it
        // cleans up on destruction is already gone.
        NewFilesWriter files;
        for (int part = 0; part < count; ++part) ASSERT_TRUE(files.add(names(part), "part " + std::to_string(part)));
        ASSERT_TRUE(files.finish());
        ASSERT_EQ(files.placed().size(), static_cast<std::size_t>(count));
        for (int part = 0; part < count; ++part)
            EXPECT_EQ(read_text(files.placed()[part]), "part " + std::to_string(part));
        EXPECT_EQ(files.placed()[3], dir / "part-3 2.pdf");
        EXPECT_EQ(files.placed()[5], dir / "part-5 2.pdf");
    }
    EXPECT_EQ(read_text(dir / "part-3.pdf"), "taken");
    EXPECT_TRUE(fs::is_symlink(dir / "part-5.pdf"));
    // Had the writer opened part-5.pdf through the link, the file "nowhere" would now exist.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    {
        // Destroyed at the end of the block without finish(), so the file it was given must never
        // get its name.
        NewFilesWriter unfinished;
        ASSERT_TRUE(unfinished.add(names(count), "never placed"));
    }
    // The entries are the count placed files, the old part-3.pdf and the link. One more would be a
    // leftover.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), count + 2);
}

// A failure part-way (here the process may open no more files after three of them) answers the
// Russian text: the files added before it go in place whole at finish(), the one that failed
// leaves nothing, and no temporary file stays.
TEST(SafeWrite, NewFilesFailingPartWayKeepTheFilesBeforeAndNoTemporary) {
    TempDir dir;
    // Ignores the attempt number and offers the same name each time, which is enough here because
    // the folder starts empty.
    const auto names = [&dir](int part) {
        return [&dir, part](std::uint64_t) { return dir / ("part-" + std::to_string(part) + ".pdf"); };
    };
    NewFilesWriter files;
    std::expected<void, AppError> added;
    // Counts the files added so far. When the loop stops at a failure it is also the number of the
    // file that failed.
    int part = 0;
    {
        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
        // open() returns the lowest free descriptor, so opening and closing /dev/null tells where
        // the next files will land.
        const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(lowest_free, 0);
        ::close(lowest_free);
        struct rlimit low = old;
        // The limit is one above the highest descriptor allowed. If the lowest free one is 7, the
        // limit becomes 10 and 7, 8 and 9 remain. Only the soft limit is lowered, so the process
        // may raise it back without privileges.
        low.rlim_cur = static_cast<rlim_t>(lowest_free) + 3;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        while (part < 10 && (added = files.add(names(part), "part " + std::to_string(part)))) ++part;
        // Restored before the checks, because finish(), reading the files and listing the folder
        // need descriptors too.
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
    }
    EXPECT_EQ(part, 3);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().text(),
              "Не удалось записать «" + (dir / "part-3.pdf").string() + "»: открыто слишком много файлов");
    // An add() that failed does not spoil the writer: finish() still succeeds and places the three
    // files before it.
    ASSERT_TRUE(files.finish());
    ASSERT_EQ(files.placed().size(), 3u);
    for (int placed = 0; placed < 3; ++placed)
        EXPECT_EQ(read_text(dir / ("part-" + std::to_string(placed) + ".pdf")), "part " + std::to_string(placed));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST(SafeWrite, ReplacesTheTargetAndKeepsItsPermissions) {
    TempDir dir;
    const fs::path target = dir / "a.pdf";
    write_text(target, "old");
    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(write_file_safely(target, "new bytes"));
    EXPECT_EQ(read_text(target), "new bytes");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits together with setuid, setgid and
    // sticky, so an extra bit would show as well.
    EXPECT_EQ(info.st_mode & 07777, 0640U);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A file made in pieces replaces the target only once all of it is written: an error of the
// maker, even after some pieces, leaves the old file and no temporary one. Hard links see the
// new file, copied over from the complete temporary file.
TEST(SafeWrite, AFileMadeInPiecesReplacesTheTargetOnlyWhole) {
    TempDir dir;
    const fs::path target = dir / "a.pdf";
    write_text(target, "old");
    // Makes a content maker that writes all its parts and only then reports the failure, if one is
    // given. That is the latest moment to fail, when the temporary file already looks complete.
    const auto pieces = [](std::vector<std::string> parts, std::optional<AppError> failure) -> FileContent {
        // Captures by copy, since parts and failure are parameters of a call that has returned by
        // the time the maker runs.
        return [parts, failure](const PieceWriter& write) -> std::expected<void, AppError> {
            for (const std::string& part : parts) write(part);
            if (failure) return std::unexpected(*failure);
            return {};
        };
    };
    const AppError failure = AppError::of(ErrorKind::ChangedOnDisk, "a.pdf");
    auto failed = write_file_safely_in_pieces(target, pieces({"new ", "bytes"}, failure));
    ASSERT_FALSE(failed);
    // The maker's own error comes back unchanged, not wrapped in the text for a failed write.
    EXPECT_EQ(failed.error().text(), failure.text());
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    const fs::path other_name = dir / "b.pdf";
    // Renaming a temporary file over a.pdf would leave b.pdf with the old contents, so a linked
    // target has to be filled in place.
    fs::create_hard_link(target, other_name);
    // A large piece between two tiny ones checks that pieces of very different sizes still arrive
    // whole and in order.
    const std::string long_part(200'000, 'x');
    ASSERT_TRUE(write_file_safely_in_pieces(target, pieces({"new ", long_part, " end"}, std::nullopt)));
    EXPECT_EQ(read_text(other_name), "new " + long_part + " end");
    // A count of 2 shows that both names still lead to one file after the write.
    EXPECT_EQ(fs::hard_link_count(target), 2U);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(FindWordAtPoint, CornerWithinHalfAPoint) {
    auto doc = pdf::load_pdf_document(fixture_bytes("text.pdf"));
    ASSERT_TRUE(doc);
    auto words = pdf::page_words(**doc, 0);
    ASSERT_TRUE(words && words->size() > 3);
    const pdf::PdfWord& word = (*words)[3];
    // The tolerance holds for each axis by itself: 0.49 off on both is about 0.69 in a straight
    // line and still matches. Exactly 0.5 on one axis no longer does.
    EXPECT_EQ(find_word_at_point(**doc, 0, word.bbox.x0 + 0.49, word.bbox.y0 - 0.49), 3U);
    EXPECT_EQ(find_word_at_point(**doc, 0, word.bbox.x0 + 0.5, word.bbox.y0), std::nullopt);
    // A page outside the document answers "no word" instead of failing.
    EXPECT_EQ(find_word_at_point(**doc, 7, word.bbox.x0, word.bbox.y0), std::nullopt);
}

// A copy of text.pdf signed by a self-signed certificate made for the test.
class SignedSaving : public Saving {
protected:
    std::string database;
    fs::path signed_path;

    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs on a file that
    // was not signed.
    void SetUp() override {
        database = "sql:" + (dir / "nss").string();
        fs::create_directory(dir / "nss");
        // certutil asks for random keystrokes when it makes a key unless -z names a noise file, so
        // this file lets it run unattended.
        write_text(dir / "noise", std::string(64, 'Z'));
        ASSERT_EQ(run_tool("certutil -N -d " + database + " --empty-password").exit_code, 0);
        // The certificate signs itself (-x) and is trusted as an authority in this database (-t),
        // so later pdfsig runs must be given the same database.
        const ToolRun made = run_tool("certutil -S -d " + database +
                                      " -n signer -s 'CN=Velkora Test Signer' -x -t CT,C,C -k rsa "
                                      "-g 2048 -Z SHA256 -v 12 -z " +
                                      quoted(dir / "noise"));
        ASSERT_EQ(made.exit_code, 0) << made.out;
        signed_path = dir / "signed.pdf";
        const ToolRun signing = run_tool("pdfsig -nssdir " + database + " -add-signature -nick signer " +
                                         quoted(fixture("text.pdf")) + " " + quoted(signed_path));
        ASSERT_EQ(signing.exit_code, 0) << signing.out;
    }
    // Runs pdfsig anew on each call, so it judges the file as it is on disk at that moment.
    std::string verify() { return run_tool("pdfsig -nssdir " + database + " " + quoted(signed_path)).out; }
};

TEST_F(SignedSaving, RotationIsAppendedAndTheSignatureStaysValid) {
    const std::string signed_bytes = read_text(signed_path);
    open(signed_path);
    record({{PageOp::Rotate{1, 90}}});
    auto view = h.call("save");
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ((*view)["note"], kIncrementalSaveNote);
    EXPECT_TRUE(saved_with("дозапись (подпись)"));

    const std::string saved = read_text(signed_path);
    EXPECT_GT(saved.size(), signed_bytes.size());
    // A PDF signature covers fixed byte ranges of the file. The update may therefore only add
    // bytes after the signed ones, and the old file must remain as an exact prefix.
    EXPECT_TRUE(saved.starts_with(signed_bytes));
    EXPECT_NE(verify().find(kSignatureValid), std::string::npos) << verify();
    const ToolRun info = run_tool("pdfinfo -f 1 -l 2 " + quoted(signed_path));
    // Page 1 of pdfinfo is page 0 here. It must keep its rotation, while the second page, index 1
    // in the recorded step, turns by 90.
    EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(Page +1 rot: +0\n)"))) << info.out;
    EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(Page +2 rot: +90)"))) << info.out;
    EXPECT_EQ(run_tool("qpdf --check " + quoted(signed_path)).exit_code, 0);
}

TEST_F(SignedSaving, RemovalRewritesWholeAndSaysTheSignatureIsGone) {
    const std::string signed_bytes = read_text(signed_path);
    open(signed_path);
    record({{PageOp::Remove{{0}}}});
    auto view = h.call("save");
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ((*view)["note"], kSignatureBrokenNote);
    EXPECT_TRUE(saved_with("перезапись"));
    // The old bytes are no longer the beginning of the file, so this was a full rewrite and the
    // signature could not survive it.
    EXPECT_FALSE(read_text(signed_path).starts_with(signed_bytes));
    EXPECT_EQ(run_tool("qpdf --check " + quoted(signed_path)).exit_code, 0);
}

}  // namespace
