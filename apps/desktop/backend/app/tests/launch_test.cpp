/*
 * Checks the commands that carry the program across a start and an exit. Arguments are turned into
 * a path, a comparison, a self-test or a probe; open documents are listed by path and by unsaved
 * name; and a list of paths is written to a file that the next take reads and deletes. The restart
 * tests use the harness's shell, which records launches and exit codes, except the last one, which
 * replaces the file of a real child process.
 */
#include "velkora-app/commands/launch.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"
#include "test_documents.hpp"

using namespace velkora;
using namespace velkora::test_support;

TEST(LaunchSwitches, CommandLines) {
    // A null in `path`, `compare` or `selftest` means that the command line did not ask for it.
    struct Case {
        std::vector<std::string> args;  // after the program's own path
        Json path, compare, selftest;
        bool probe;
    };
    const Json null = nullptr;
    // `--compare` takes the two arguments after it as they are, even `-x` and `-y`, and the first
    // such pair wins. With only one argument left it has no effect, and that argument becomes the
    // path. Otherwise the path is the first argument that is not a switch, and an empty string
    // counts as one. Switches are case-sensitive, yet `--COMPARE` is still skipped because of its
    // dash. A byte that is not UTF-8 comes back as the replacement character.
    const Case cases[] = {
        {{"a.pdf"}, "a.pdf", null, null, false},
        {{"--zamer", "a.pdf"}, "a.pdf", null, null, true},
        {{"--compare", "a.pdf", "b.docx"}, null, Json::array({"a.pdf", "b.docx"}), null, false},
        {{"--compare", "a.pdf"}, "a.pdf", null, null, false},
        {{"--compare", "-x", "-y"}, null, Json::array({"-x", "-y"}), null, false},
        {{"--compare", "a", "b", "--compare", "c", "d"}, null, Json::array({"a", "b"}), null, false},
        {{"--samoproverka", "/srv/probe"}, null, null, "/srv/probe", false},
        {{"--samoproverka"}, null, null, null, false},
        {{"-v", "--COMPARE", "x"}, "x", null, null, false},
        {{"", "a.pdf"}, "", null, null, false},
        {{}, null, null, null, false},
        {{"\xFF"
          "a.pdf"},
         "\xEF\xBF\xBD"
         "a.pdf",
         null,
         null,
         false},
    };
    for (const Case& c : cases) {
        // The program's own name goes first, as in a real argument vector; without it the first
        // argument of a case would be taken for it.
        std::vector<std::string> argv = {"velkora"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Harness h(argv);
        const std::string where = dump_json(Json(c.args));
        // All four commands are asked about the same line, so a case also shows what a switch must
        // leave unset: a comparison of two files gives no path.
        EXPECT_EQ(h.call("launch_path").value(), c.path) << where;
        EXPECT_EQ(h.call("launch_compare").value(), c.compare) << where;
        EXPECT_EQ(h.call("launch_selftest").value(), c.selftest) << where;
        EXPECT_EQ(h.call("launch_probe").value(), Json(c.probe)) << where;
    }
}

TEST(OpenDocuments, PathsAndUnsavedNames) {
    Harness h;
    {
        OpenDocument protection_changed = make_document(3, "/home/u/b.pdf");
        protection_changed.protection_changed = true;
        OpenDocument object_changed = make_document(4, "/home/u/c.pdf");
        // Replacing an object inside the PDF is the second way to make a document unsaved, beside
        // the flag set above.
        pdf::set_object(*object_changed.pdf, 1, 0, pdf::PdfObject::make_integer(1));
        // The enclosing block ends this lock before the commands below look at the same list.
        auto docs = h.state().documents.open_documents.lock();
        docs->documents.push_back(session_of(make_document(1, "/home/u/scan.JPG")));
        docs->documents.push_back(session_of(make_document(2, "/home/u/a.PDF")));
        docs->documents.push_back(session_of(std::move(protection_changed)));
        docs->documents.push_back(session_of(std::move(object_changed)));
        docs->documents.push_back(session_of(make_document(5, "/home/u/.pdf")));
    }
    // In the order of opening. `a.PDF` shows that the case of the extension does not matter;
    // `scan.JPG` is not a PDF, and a file named just `.pdf` has no extension.
    EXPECT_EQ(h.call("open_document_paths").value(), Json::array({"/home/u/a.PDF", "/home/u/b.pdf", "/home/u/c.pdf"}));
    // Unsaved are the two changed documents and the two whose path does not name a PDF. `b.pdf`
    // and `c.pdf` stand in both lists, `a.PDF` only in the first.
    EXPECT_EQ(h.call("unsaved_documents").value(), Json::array({"scan.JPG", "b.pdf", "c.pdf", ".pdf"}));
}

TEST(OpenDocuments, NothingOpen) {
    Harness h;
    EXPECT_EQ(h.call("open_document_paths").value(), Json::array());
    EXPECT_EQ(h.call("unsaved_documents").value(), Json::array());
}

TEST(RestoreList, RoundTripAndTake) {
    Harness h;
    const fs::path file = *h.folders.resolver->config / "restore.json";
    ASSERT_EQ(h.call("restore_paths_save", Json{{"paths", Json::array()}}).value(), Json(nullptr));
    // An empty list is written out too, so it replaces whatever an earlier save left behind.
    EXPECT_EQ(read_text(file), "[]");
    EXPECT_EQ(h.call("restore_paths_take").value(), Json::array());
    EXPECT_FALSE(fs::exists(file));

    const Json paths = Json::array({"/home/u/Документы/отчёт.pdf", "C:\\a \"b\".pdf", "x\ny"});
    ASSERT_TRUE(h.call("restore_paths_save", Json{{"paths", paths}}));
    // Quotes, backslashes and the line break are escaped, while Cyrillic letters stay as plain
    // UTF-8.
    EXPECT_EQ(read_text(file), "[\"/home/u/Документы/отчёт.pdf\",\"C:\\\\a \\\"b\\\".pdf\",\"x\\ny\"]");
    EXPECT_EQ(h.call("restore_paths_take").value(), paths);
    // The file is consumed by the first take.
    EXPECT_EQ(h.call("restore_paths_take").value(), Json::array());
}

TEST(RestoreList, DamagedFilesGiveAnEmptyListAndAreRemoved) {
    Harness h;
    const fs::path file = *h.folders.resolver->config / "restore.json";
    // In turn: an object, a cut-off array, an element that is not a string, text after the array,
    // a byte order mark and an empty file. Removing the file keeps a damaged list from being met
    // again at the next start.
    for (std::string_view text : {R"({"a":1})", "[\"a\",", "[1]", "[\"a\"] x", "\xEF\xBB\xBF[\"a\"]", ""}) {
        write_text(file, text);
        EXPECT_EQ(h.call("restore_paths_take").value(), Json::array()) << text;
        EXPECT_FALSE(fs::exists(file)) << text;
    }
    // White space after the array is accepted, unlike the stray `x` above.
    write_text(file, "[\"a\"] \t\r\n");
    EXPECT_EQ(h.call("restore_paths_take").value(), Json::array({"a"}));
}

TEST(RestoreList, Failures) {
    Harness h;
    // A folder where the list goes, and a file where the folder should be: the write says why
    // in Russian.
    const fs::path list = *h.folders.resolver->config / "restore.json";
    // Creates a folder at the list's own path, so the write has no file to replace.
    fs::create_directories(list);
    auto onto_folder = h.call("restore_paths_save", Json{{"paths", Json::array({"a"})}});
    ASSERT_FALSE(onto_folder);
    EXPECT_EQ(onto_folder.error(), "Не удалось записать «" + list.string() + "»: это папка");
    EXPECT_EQ(onto_folder.error().kind(), ErrorKind::CannotWrite);
    // The folder has to go before a file can be written under its name. This also clears the
    // folder left at the list's path.
    fs::remove_all(*h.folders.resolver->config);
    write_text(*h.folders.resolver->config, "x");
    auto saved = h.call("restore_paths_save", Json{{"paths", Json::array({"a"})}});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Не удалось записать «" + list.string() + "»: часть пути — не папка");
    // No configuration folder: the resolver's error; take answers an empty list.
    h.folders.resolver->config.reset();
    // The empty array is a valid argument, so the error can only come from the missing folder.
    const auto unresolved = h.call("restore_paths_save", Json{{"paths", Json::array()}});
    EXPECT_EQ(unresolved.error(), "папка не задана");
    EXPECT_EQ(unresolved.error().kind(), ErrorKind::FolderNotSet);
    EXPECT_EQ(h.call("restore_paths_take").value(), Json::array());
}

TEST(AppRestart, StartsTheExecutableAndEndsWithZero) {
    Harness h;
    EXPECT_EQ(h.call("app_restart").value(), Json(nullptr));
    EXPECT_EQ(h.shell.launched_programs(), std::vector<fs::path>{*executable_path()});
    EXPECT_EQ(h.shell.exit_code(), 0);
}

TEST(AppRestart, AFailedStartKeepsTheProgramRunning) {
    Harness h;
    // Set before the call, since the restart may end the program only after the new one has
    // started; an exit code here would mean the user lost both.
    h.shell.fail_launch(std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(h.call("app_restart").error(), "Программа не перезапустилась: Permission denied");
    EXPECT_EQ(h.shell.exit_code(), std::nullopt);
}

// A package update replaces the file of the running program; the restart must start the new file
// at the same place, not a path marked " (deleted)".
TEST(AppRestart, AProgramReplacedWhileRunningNamesItsPlace) {
    TempDir dir;
    const fs::path program = dir / "velkora";
    // A copy in the test's folder gives a long-running program whose file may be replaced freely.
    fs::copy_file("/bin/sleep", program);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(program.c_str(), "velkora", "60", nullptr);
        // Reached only if `execl` fails. `_Exit` skips destructors and exit handlers, so the child
        // cannot delete the parent's folder.
        std::_Exit(127);
    }
    ASSERT_GT(child, 0);
    const fs::path link = "/proc/" + std::to_string(child) + "/exe";
    // The link names the program once the child's exec has happened.
    while (executable_path_of(link).value_or(fs::path()) != program) {
        // `waitpid` with `WNOHANG` gives 0 while the child runs. Without this check a failed exec
        // would leave the loop spinning for ever.
        ASSERT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "the program did not start";
        std::this_thread::yield();
    }
    // Copied beside the program and then renamed over it, because Linux refuses to write into a
    // running executable. The rename gives the name to the new file while the child keeps the old
    // one.
    fs::copy_file("/bin/sleep", dir / "new");
    fs::rename(dir / "new", program);
    // Confirms that the kernel really marks the link, so the next check does not pass for want of
    // anything to strip.
    EXPECT_TRUE(fs::read_symlink(link).string().ends_with(" (deleted)"));
    EXPECT_EQ(executable_path_of(link).value(), program);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}
