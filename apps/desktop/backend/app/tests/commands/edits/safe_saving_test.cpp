// Saving through velkora-cmd onto what a user's folders hold: links, hard links, read-only files,
// files another program changed, long names, devices and pipes, names with NUL, a full disk under
// a hard-linked file, and the system errors a failed write meets. stat, pdfinfo and qpdf check the
// files afterwards.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-test-support/private_network.hpp"
#include "velkora-app-base/files.hpp"

#include "cmd_session.hpp"

using namespace velkora::test_support;

namespace {

std::string error_of(const Json& answer) { return answer.contains("err") ? answer["err"].get<std::string>() : ""; }

bool ok(const Json& answer) { return answer.contains("ok"); }

// The /Rotate of page 1 as pdfinfo reads it; -1 when it cannot read the file.
int rotation_of(const fs::path& file) {
    const ToolRun info = run_tool("pdfinfo -f 1 -l 1 " + quoted(file));
    const std::size_t at = info.out.find("rot:");
    return info.exit_code == 0 && at != std::string::npos ? std::stoi(info.out.substr(at + 4)) : -1;
}

struct stat stat_of(const fs::path& path, bool follow = true) {
    struct stat info {};
    EXPECT_EQ(follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info), 0) << path;
    return info;
}

Json rotate(int delta) { return command("rotate_page", {{"page", 0}, {"delta", delta}}); }

int page_count(const fs::path& file) {
    const ToolRun shown = run_tool("qpdf --show-npages " + quoted(file));
    return shown.exit_code == 0 ? std::stoi(shown.out) : -1;
}

// Writes that wait for the advisory lock of `folder` (lines of /proc/locks marked "->" that
// name its device and inode).
int waiting_for_lock_of(const fs::path& folder) {
    const struct stat info = stat_of(folder);
    const std::string file = fmt::format(" {:02x}:{:02x}:{} ", major(info.st_dev), minor(info.st_dev), info.st_ino);
    int waiting = 0;
    for (const std::string& line : lines_of(read_text("/proc/locks")))
        if (line.find("->") != std::string::npos && line.find(file) != std::string::npos) ++waiting;
    return waiting;
}

// Two velkora-cmd processes, each with a document of its own open.
struct TwoPrograms {
    CmdProcess first, second;
    int first_pages = 0, second_pages = 0;

    TwoPrograms(const TempDir& dir, const fs::path& first_file, const fs::path& second_file)
        : first(make_home(dir, "first")),
          second(make_home(dir, "second")),
          first_pages(page_count(first_file)),
          second_pages(page_count(second_file)) {
        first.send(open_command(first_file));
        second.send(open_command(second_file));
        EXPECT_TRUE(ok(first.next_answer().value_or(Json())));
        EXPECT_TRUE(ok(second.next_answer().value_or(Json())));
    }
    static fs::path make_home(const TempDir& dir, const std::string& name) {
        fs::create_directories(dir / name);
        return dir / name;
    }
    // Both asked to save to `target` at once; their answers. `answered` is set once the first
    // answer is in.
    std::pair<Json, Json> save_both(const fs::path& target, std::atomic<bool>* answered = nullptr) {
        first.send(save_as_command(target));
        second.send(save_as_command(target));
        Json one = first.next_answer().value_or(Json());
        if (answered != nullptr) *answered = true;
        return {std::move(one), second.next_answer().value_or(Json())};
    }
};

}  // namespace

// Two programs save their documents to one path at the same moment. Each write takes the
// folder's lock for its whole write and rename and looks again under it: the second one finds
// what the first put there (or that something now is where nothing was) and refuses to replace
// it unasked, so that no program answers a save that another one overwrote. The test holds the
// folder's lock itself until both writes wait for it, so every round meets at the lock; in the
// rounds after, the two meet as they happen to. The file is always whole and holds the pages
// of the program that answered ok.
TEST(SafeSaving, TwoProgramsSavingOnePathNeverBothAnswerOk) {
    TempDir dir;
    const fs::path big = dir / "big.pdf";
    std::string sources;
    for (int i = 0; i < 40; ++i) sources += quoted(fixture("text.pdf")) + " ";
    ASSERT_EQ(run_tool("qpdf --empty --pages " + sources + "-- " + quoted(big)).exit_code, 0);
    const fs::path small = dir / "small.pdf";
    ASSERT_EQ(run_tool("qpdf --empty --pages " + quoted(fixture("text.pdf")) + " 1 " + quoted(fixture("russian.pdf")) +
                       " " + quoted(fixture("rotated.pdf")) + " -- " + quoted(small))
                  .exit_code,
              0);
    const fs::path folder = dir / "общая папка";
    fs::create_directory(folder);
    TwoPrograms programs(dir, big, small);
    ASSERT_NE(programs.first_pages, programs.second_pages);
    // A file that is there refuses as changed, one that came where nothing was as created.
    const std::vector<std::string> refusals = {"изменён другой программой после открытия",
                                               "создан другой программой после выбора имени"};

    constexpr int kMeetingRounds = 6, kFreeRounds = 6;
    for (int round = 0; round < kMeetingRounds + kFreeRounds; ++round) {
        SCOPED_TRACE(fmt::format("round {}", round));
        const bool meeting = round < kMeetingRounds;
        const fs::path target = folder / fmt::format("итог {}.pdf", round);
        if (round % 2 == 1) fs::copy_file(fixture("rotated.pdf"), target);  // a file the user agreed to replace

        std::pair<Json, Json> answers;
        if (meeting) {
            const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(held, 0);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
            std::atomic<bool> answered{false};
            std::thread release([&] {
                // Waits on the state of the lock. A write that takes no lock never waits for it
                // and answers at once: then there is nothing left to hold.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                while (waiting_for_lock_of(folder) < 2 && !answered && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ::close(held);
            });
            answers = programs.save_both(target, &answered);
            release.join();
        } else {
            answers = programs.save_both(target);
        }
        const auto& [first, second] = answers;
        const int saved = (ok(first) ? 1 : 0) + (ok(second) ? 1 : 0);
        EXPECT_GE(saved, 1) << first << second;
        if (meeting) {
            EXPECT_EQ(saved, 1) << "both saves answered ok: " << first << second;
        }
        for (const Json* answer : {&first, &second}) {
            if (!ok(*answer)) {
                EXPECT_NE(error_of(*answer).find(refusals[round % 2 == 1 ? 0 : 1]), std::string::npos) << *answer;
            }
        }
        EXPECT_EQ(run_tool("qpdf --check " + quoted(target)).exit_code, 0);
        const int pages = page_count(target);
        if (saved == 1) {
            EXPECT_EQ(pages, ok(first) ? programs.first_pages : programs.second_pages);
        } else {
            EXPECT_TRUE(pages == programs.first_pages || pages == programs.second_pages) << pages;
        }
    }
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_FALSE(entry.path().string().ends_with(velkora::kSafeWriteSuffix)) << entry.path();
}

// A link is saved through: the file it leads to gets the new document and keeps its mode, owner
// and group; the link stays a link. Every hard link of a file sees the new document.
TEST(SafeSaving, LinksAreFollowedAndTheFileKeepsItsModeOwnerAndHardLinks) {
    TempDir dir;
    fs::create_directory(dir / "real");
    const fs::path real = dir / "real" / "договор.pdf";
    fs::copy_file(fixture("text.pdf"), real);
    ::chmod(real.c_str(), 0640);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(real.c_str(), 12345, 23456), 0);
    }
    const fs::path link = dir / "ссылка.pdf";
    fs::create_symlink("real/договор.pdf", link);
    const fs::path hard_source = dir / "общий.pdf";
    fs::copy_file(fixture("text.pdf"), hard_source);
    const fs::path hard_link = dir / "real" / "второе имя.pdf";
    fs::create_hard_link(hard_source, hard_link);

    const auto answers = run_session(dir, {open_command(link), rotate(90), command("save"), open_command(hard_source),
                                           rotate(180), command("save")});
    ASSERT_EQ(answers.size(), 6u);
    for (const Json& answer : answers) EXPECT_TRUE(ok(answer)) << answer;

    EXPECT_TRUE(S_ISLNK(stat_of(link, false).st_mode)) << "the link was replaced";
    EXPECT_EQ(fs::read_symlink(link), "real/договор.pdf");
    EXPECT_EQ(rotation_of(real), 90);
    const struct stat kept = stat_of(real);
    EXPECT_EQ(kept.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(kept.st_uid, 12345u);
        EXPECT_EQ(kept.st_gid, 23456u);
    }
    EXPECT_EQ(rotation_of(hard_source), 180);
    EXPECT_EQ(rotation_of(hard_link), 180);
    EXPECT_EQ(stat_of(hard_source).st_ino, stat_of(hard_link).st_ino);
    EXPECT_EQ(stat_of(hard_link).st_nlink, 2u);
    EXPECT_EQ(run_tool("qpdf --check " + quoted(hard_link)).exit_code, 0);
}

// A tmpfs of `bytes` mounted on a new folder for the test's mount namespace, unmounted when it goes.
class SmallDisk {
public:
    SmallDisk(const fs::path& folder, std::uintmax_t bytes) : folder_(folder) {
        fs::create_directories(folder_);
        const std::string options = fmt::format("size={}k,mode=0755", bytes / 1024);
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        EXPECT_TRUE(mounted_) << "mount -t tmpfs: " << std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    fs::path folder_;
    bool mounted_ = false;
};

// A file with a second hard link lies on a disk with room for the new document beside it but not
// for the file's growth: the save says the disk is full, and both names still read the old bytes
// (a rewrite through the links stopped part-way used to leave them torn). A save that fits keeps
// both links.
TEST(SafeSaving, AHardLinkedFileOnADiskWithoutRoomForItsGrowthStaysWhole) {
    if (!velkora::testing::in_private_mounts()) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto run = velkora::testing::rerun_in_private_mounts(std::string(info->test_suite_name()) + "." +
                                                                   info->name());
        if (run.refused) GTEST_SKIP() << run.output;
        EXPECT_EQ(run.exit_code, 0) << run.output;
        return;
    }
    TempDir dir;
    // Pages with fonts of their own, inserted from another file, make the document grow.
    const fs::path pages = fixture("contract.pdf");
    const std::string original = read_text(fixture("text.pdf"));
    const auto grown = [&](int copies) {
        return command("insert_files", {{"paths", std::vector<std::string>(copies, pages.string())}, {"at", 1}});
    };
    // How large the grown document is, saved on the ordinary disk.
    fs::copy_file(fixture("text.pdf"), dir / "measured.pdf");
    for (const Json& answer :
         run_session(dir, {open_command(dir / "measured.pdf"), grown(4), save_as_command(dir / "big.pdf")}))
        EXPECT_TRUE(ok(answer)) << answer;
    const std::uintmax_t big = fs::file_size(dir / "big.pdf");
    ASSERT_GT(big, 8 * original.size());

    // Room for the old file and the new one beside it, not for two new ones.
    const fs::path disk = dir / "disk";
    const SmallDisk small(disk, original.size() + big + big / 2);
    ASSERT_TRUE(small.mounted());
    const fs::path file = disk / "договор.pdf", other = disk / "копия договора.pdf";
    write_text(file, original);
    fs::create_hard_link(file, other);

    const auto failed = run_session(dir, {open_command(file), grown(4), command("save")});
    ASSERT_EQ(failed.size(), 3u);
    EXPECT_TRUE(ok(failed[1])) << failed[1];
    EXPECT_EQ(error_of(failed[2]), "Не удалось заменить «" + file.string() + "»: на диске нет места");
    EXPECT_TRUE(read_text(file) == original) << "the file changed";
    EXPECT_TRUE(read_text(other) == original) << "the file's other name reads other bytes";
    EXPECT_EQ(stat_of(file).st_nlink, 2u);
    for (const auto& entry : fs::directory_iterator(disk))
        EXPECT_FALSE(entry.path().string().ends_with(velkora::kSafeWriteSuffix)) << entry.path();

    // Opened again in another run, the file is the old document; a growth that fits is saved
    // through both names.
    const auto fits = run_session(dir, {open_command(other), grown(1), command("save")});
    ASSERT_EQ(fits.size(), 3u);
    for (const Json& answer : fits) EXPECT_TRUE(ok(answer)) << answer;
    EXPECT_EQ(stat_of(file).st_ino, stat_of(other).st_ino);
    EXPECT_EQ(stat_of(file).st_nlink, 2u);
    EXPECT_EQ(page_count(file), page_count(fixture("text.pdf")) + page_count(pages));
    EXPECT_EQ(run_tool("qpdf --check " + quoted(file)).exit_code, 0);
    EXPECT_EQ(run_tool("pdftotext " + quoted(file) + " /dev/null").out, "");
}

// A file its owner may not write is refused, even for root, and stays as it was.
TEST(SafeSaving, AReadOnlyFileIsRefused) {
    TempDir dir;
    const fs::path file = dir / "только чтение.pdf";
    fs::copy_file(fixture("text.pdf"), file);
    ::chmod(file.c_str(), 0444);
    const std::string before = read_text(file);
    const auto answers = run_session(dir, {open_command(file), rotate(90), command("save")});
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(error_of(answers[2]), "Файл только для чтения: «только чтение.pdf»");
    EXPECT_EQ(read_text(file), before);
    EXPECT_EQ(stat_of(file).st_mode & 07777, 0444u);
}

// The second of two saves of one file from two tabs finds the file the first one wrote, and so
// does a save after another program rewrote the file: both are refused until the user says
// «Заменить».
TEST(SafeSaving, AFileChangedSinceItWasOpenedIsNotReplacedUnasked) {
    TempDir dir;
    const fs::path file = dir / "a.pdf";
    fs::copy_file(fixture("text.pdf"), file);
    const fs::path other = dir / "b.pdf";
    fs::copy_file(fixture("text.pdf"), other);
    const std::string other_program = read_text(fixture("rotated.pdf"));

    const CmdRun run = run_cmd(dir, {open_command(file), open_command(file), rotate(90), command("save"),
                                     command("activate_document", {{"id", 1}}), rotate(180), command("save"),
                                     command("save", {{"replace", true}}),
                                     // b.pdf, unchanged since it was opened, saves.
                                     open_command(other), rotate(180), command("save")});
    ASSERT_EQ(run.answers.size(), 11u) << run.log;
    EXPECT_TRUE(ok(run.answers[3])) << run.answers[3];
    EXPECT_EQ(error_of(run.answers[6]), "Файл «a.pdf» изменён другой программой после открытия");
    EXPECT_TRUE(ok(run.answers[7])) << run.answers[7];
    EXPECT_EQ(rotation_of(file), 180) << "the replacing save wins";
    EXPECT_TRUE(ok(run.answers[10])) << "b.pdf was not changed before its save";

    // Another program rewrites b.pdf after it was opened and rotated, before the save: velkora-cmd
    // gets its lines through a pipe, the file changes once the first two are answered.
    CmdProcess cmd(dir.path());
    std::vector<std::string> answers;
    for (const Json& line : {open_command(other), rotate(90)}) answers.push_back(velkora::dump_json(cmd.ask(line)));
    fs::copy_file(fixture("rotated.pdf"), other, fs::copy_options::overwrite_existing);
    answers.push_back(velkora::dump_json(cmd.ask(command("save"))));
    std::vector<std::string> rest;
    cmd.finish(rest);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_NE(answers[2].find("Файл «b.pdf» изменён другой программой после открытия"), std::string::npos)
        << answers[2];
    EXPECT_EQ(read_text(other), other_program) << "the other program's file stays";
}

// The save dialog answered a name at which nothing was; another program creates a file there
// before the save: the save refuses to replace it unasked, naming it, and replaces it only when
// asked to. A file that was there when the dialog answered is the one the user agreed to replace.
TEST(SafeSaving, SaveAsDoesNotReplaceAFileThatAppearedAfterTheDialog) {
    TempDir dir;
    const fs::path target = dir / "итог.pdf";
    const fs::path agreed = dir / "старый.pdf";
    fs::copy_file(fixture("text.pdf"), agreed);
    const std::string other_program = read_text(fixture("rotated.pdf"));
    CmdProcess velkora(dir.path());
    for (const Json& line : {open_command(fixture("text.pdf")), rotate(90), Json{{"saveChoice", target.string()}},
                             Json{{"saveChoice", agreed.string()}}})
        velkora.send(line);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(ok(velkora.next_answer().value_or(Json())));
    fs::copy_file(fixture("rotated.pdf"), target);

    velkora.send(save_as_command(target));
    EXPECT_EQ(error_of(velkora.next_answer().value_or(Json())),
              "Файл «итог.pdf» создан другой программой после выбора имени");
    EXPECT_EQ(read_text(target), other_program) << "the other program's file stays";
    velkora.send(save_as_command(agreed));
    EXPECT_TRUE(ok(velkora.next_answer().value_or(Json())));
    EXPECT_EQ(rotation_of(agreed), 90);
    velkora.send(command("save_as", {{"path", target.string()}, {"replace", true}}));
    EXPECT_TRUE(ok(velkora.next_answer().value_or(Json())));
    EXPECT_NE(read_text(target), other_program) << "replaced once asked";
    EXPECT_EQ(rotation_of(target), 90);
    std::vector<std::string> rest;
    EXPECT_EQ(velkora.finish(rest), 0);
}

// A name of 120 Cyrillic letters (244 bytes with ".pdf") saves over itself: the temporary name
// stays within the folder's limit. A temporary file that a killed save left more than a minute
// ago goes at the next save into its folder; a fresh one and names that are not ours stay.
TEST(SafeSaving, LongNamesSaveAndStaleTemporaryFilesAreRemoved) {
    TempDir dir;
    std::string letters;
    for (int i = 0; i < 120; ++i) letters += "я";
    const fs::path file = dir / (letters + ".pdf");
    fs::copy_file(fixture("text.pdf"), file);
    const fs::path stale = dir / ".a.pdf.0123456789abcdef.velkora-tmp";
    const fs::path fresh = dir / ".a.pdf.fedcba9876543210.velkora-tmp";
    const fs::path not_ours = dir / ".a.pdf.velkora-tmp";
    for (const fs::path& path : {stale, fresh, not_ours}) write_text(path, "left");
    ASSERT_EQ(run_tool("touch -d '-2 minutes' " + quoted(stale) + " " + quoted(not_ours)).exit_code, 0);

    const auto answers = run_session(dir, {open_command(file), rotate(270), command("save")});
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_TRUE(ok(answers[2])) << answers[2];
    EXPECT_EQ(rotation_of(file), 270);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(not_ours));
    std::size_t temporaries = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().string().ends_with(velkora::kSafeWriteSuffix)) ++temporaries;
    EXPECT_EQ(temporaries, 2u);
}

// Pipes and devices are never replaced by a save, an export or extracted pages; a path with NUL
// is refused before anything is written; a split needs a folder.
TEST(SafeSaving, DevicesPipesAndNulInPathsAreRefused) {
    TempDir dir;
    const fs::path pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path device = dir / "null";
    const bool with_device = ::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    const fs::path nul_path = (dir / "a").string() + std::string(1, '\0') + "b.pdf";

    std::vector<Json> lines = {
        open_command(fixture("text.pdf")), save_as_command(pipe), command("export_markdown", {{"path", pipe.string()}}),
        command("extract_pages", {{"pages", Json::array({0})}, {"path", pipe.string()}}), save_as_command(nul_path),
        command("export_markdown", {{"path", nul_path.string()}}),
        command("split_document", {{"rule", {{"kind", "every"}, {"size", 1}}}, {"dir", ""}, {"base", "часть"}}),
        // A folder named with its ending "/" has no file name: the error names it whole.
        save_as_command(dir.path().string() + "/")};
    if (with_device) lines.push_back(save_as_command(device));
    const auto answers = run_session(dir, lines);
    ASSERT_EQ(answers.size(), lines.size());
    for (std::size_t i = 1; i <= 3; ++i) EXPECT_EQ(error_of(answers[i]), "Это не обычный файл: «pipe»") << i;
    EXPECT_EQ(error_of(answers[4]), "Недопустимый символ в пути");
    EXPECT_EQ(error_of(answers[5]), "Недопустимый символ в пути");
    EXPECT_EQ(error_of(answers[6]), "Не выбрана папка для частей");
    EXPECT_EQ(error_of(answers[7]), "Это не обычный файл: «" + dir.path().string() + "/»");
    if (with_device) {
        EXPECT_EQ(error_of(answers[8]), "Это не обычный файл: «null»");
        EXPECT_TRUE(S_ISCHR(stat_of(device).st_mode));
    }
    EXPECT_TRUE(S_ISFIFO(stat_of(pipe).st_mode));
    EXPECT_FALSE(fs::exists(dir / "a"));
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_FALSE(entry.path().string().ends_with(velkora::kSafeWriteSuffix)) << entry.path();
}

// A rotation by an angle that is not a quarter turn is refused and the page stays as it was;
// closing a comparison that never was is refused, closing one twice is not.
TEST(SafeSaving, OddRotationsAndUnknownComparisonsAreRefused) {
    TempDir dir;
    const fs::path out = dir / "out.pdf";
    const auto answers = run_session(dir, {open_command(fixture("text.pdf")), rotate(45), rotate(-30),
                                           save_as_command(out), command("compare_close", {{"id", 999}})});
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(error_of(answers[1]), "Страницу можно повернуть только на угол, кратный 90°");
    EXPECT_EQ(error_of(answers[2]), "Страницу можно повернуть только на угол, кратный 90°");
    EXPECT_TRUE(ok(answers[3])) << answers[3];
    EXPECT_EQ(rotation_of(out), 0);
    EXPECT_EQ(error_of(answers[4]), "Такого сравнения нет");
}

// What the system says about a failed write reaches the user in Russian; its own words go to
// the log.
TEST(SafeSaving, SystemErrorsAreGivenInRussianAndLoggedAsTheSystemSaysThem) {
    TempDir dir;
    const fs::path nowhere = dir / "нет такой папки" / "out.pdf";
    const fs::path long_folder = dir / std::string(300, 'x') / "out.pdf";
    const CmdRun run = run_cmd(
        dir, {open_command(fixture("text.pdf")), save_as_command(nowhere), save_as_command(long_folder)});
    ASSERT_EQ(run.answers.size(), 3u) << run.log;
    EXPECT_EQ(error_of(run.answers[1]), "Не удалось записать «" + nowhere.string() + "»: нет такого файла или папки");
    EXPECT_EQ(error_of(run.answers[2]), "Не удалось записать «" + long_folder.string() + "»: слишком длинное имя");
    EXPECT_NE(run.log.find("команда save_as: Не удалось записать «" + nowhere.string() +
                           "»: нет такого файла или папки (No such file or directory)"),
              std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("(File name too long)"), std::string::npos) << run.log;

    for (const auto& [error, text] :
         std::vector<std::pair<int, std::string>>{{ENOSPC, "на диске нет места"},
                                                  {EACCES, "нет прав доступа"},
                                                  {EPERM, "действие не разрешено"},
                                                  {EROFS, "диск доступен только для чтения"},
                                                  {ENOENT, "нет такого файла или папки"},
                                                  {EISDIR, "это папка"},
                                                  {ENAMETOOLONG, "слишком длинное имя"},
                                                  {EEXIST, "файл уже существует"},
                                                  {EMFILE, "открыто слишком много файлов"}}) {
        EXPECT_EQ(velkora::system_error_text(error), text) << error;
    }
}
