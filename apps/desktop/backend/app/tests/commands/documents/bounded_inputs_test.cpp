// Small or endless inputs that must not hold the program: devices, pipes and oversized files are
// refused at opening without being read, pictures claiming far more pixels than their bytes hold
// are refused, a content stream that 200 pages share is read once, not once per page, and pages
// of real operators past the reading limits are answered as blank paper within two gigabytes.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-test-support/test_names.hpp"

#include "cmd_session.hpp"

using namespace velkora::test_support;

namespace {

// Seconds a velkora-cmd run may take before it is stopped: the refusals and the shared stream
// need a small part of it even on a busy machine, while reading the shared stream once per page
// (some 50 GB of blanks) would take far longer.
constexpr int kRunLimitSeconds = 600;

// The peak memory an open of the bombs may reach; without the budget the peak is some 8 GB.
// AddressSanitizer's shadow memory and its quarantine of freed blocks add about a third to it;
// ThreadSanitizer's shadow of every byte touched makes it about five times as large.
#if defined(__SANITIZE_THREAD__)
constexpr long kPeakLimitKib = 4L * 1024 * 1024;
#elif defined(__SANITIZE_ADDRESS__)
constexpr long kPeakLimitKib = 2L * 1024 * 1024;
#else
constexpr long kPeakLimitKib = 1024 * 1024;
#endif

// The address space velkora-cmd may take. AddressSanitizer reserves terabytes of shadow memory
// for itself, so its builds run without the limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const std::optional<rlim_t> kAddressSpace = std::nullopt;
#else
const std::optional<rlim_t> kAddressSpace = rlim_t{2} << 30;
#endif

std::string answer_error(const Json& answer) {
    return answer.contains("err") ? answer["err"].get<std::string>() : std::string();
}

// A pipe without a writer and a folder, named as files of the extension.
struct NoFiles {
    fs::path fifo, folder;
};

NoFiles pipe_and_folder(const TempDir& dir, const std::string& extension) {
    NoFiles made{dir / ("pipe" + extension), dir / ("folder" + extension)};
    EXPECT_EQ(::mkfifo(made.fifo.c_str(), 0600), 0);
    fs::create_directory(made.folder);
    return made;
}

// A listening socket at `path`, open while the value lives.
class SocketFile {
public:
    explicit SocketFile(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
        EXPECT_EQ(::listen(fd_, 1), 0);
    }
    ~SocketFile() { ::close(fd_); }

private:
    int fd_;
};

struct Bomb {
    std::string kind;
    int pages;
};

struct MadeBomb {
    fs::path file, home;
};

// The file of `kind` made by `script` (the stream bombs' by default) in `dir`, and a home folder
// beside it for velkora-cmd.
MadeBomb make_bomb(const TempDir& dir, const std::string& kind, const char* script = VELKORA_STREAM_BOMBS_SCRIPT) {
    const MadeBomb made{dir / (kind + ".pdf"), dir / kind};
    EXPECT_EQ(run_tool("/usr/bin/python3 " + quoted(script) + " " + quoted(made.file) + " " + kind).exit_code, 0);
    EXPECT_LT(fs::file_size(made.file), std::uintmax_t{8} << 20);
    fs::create_directory(made.home);
    return made;
}

Json picture_line(const std::string& address, const fs::path& out) {
    return Json{{"picture", address}, {"out", out.string()}};
}

// The size of a PNG and how many of its pixels are not white, as Pillow reads it: "800x1132 0".
std::string png_size_and_ink(const fs::path& png) {
    const ToolRun run = run_tool(
        "/usr/bin/python3 -c 'import sys; from PIL import Image; p = Image.open(sys.argv[1])"
        ".convert(\"RGB\"); print(\"%dx%d %d\" % (p.width, p.height, sum(1 for c in "
        "p.getdata() if c != (255, 255, 255))))' " +
        quoted(png));
    return run.out;
}

struct Hostile {
    std::string kind;
    int pages;
    std::string reason;  // in the page's picture error and the log
};

class HostilePages : public ::testing::TestWithParam<Hostile> {};

}  // namespace

TEST(BoundedInputs, DevicesPipesFoldersAndOversizedFilesAreRefusedUnread) {
    TempDir dir;
    const auto [fifo, folder] = pipe_and_folder(dir, ".pdf");
    // A sparse file one byte past the limit: refused from its size, never read.
    const fs::path huge = dir / "huge.pdf";
    ASSERT_EQ(run_tool("truncate -s 2049M " + quoted(huge)).exit_code, 0);

    const CmdRun run = run_cmd(
        dir,
        {open_command("/dev/zero"), open_command(fifo), open_command(folder), open_command("/dev/null"),
         open_command(huge), open_command(dir / "missing.pdf"), open_command(fixture("text.pdf")),
         command("insert_files", {{"paths", Json::array({"/dev/zero"})}, {"at", 0}})},
        {.through = {"timeout", std::to_string(kRunLimitSeconds)}});
    ASSERT_EQ(run.exit_code, 0) << run.log;
    ASSERT_EQ(run.answers.size(), 8u) << run.log;
    EXPECT_EQ(answer_error(run.answers[0]), "Это не обычный файл: «zero»");
    EXPECT_EQ(answer_error(run.answers[1]), "Это не обычный файл: «pipe.pdf»");
    EXPECT_EQ(answer_error(run.answers[2]), "Это не обычный файл: «folder.pdf»");
    EXPECT_EQ(answer_error(run.answers[3]), "Это не обычный файл: «null»");
    EXPECT_EQ(answer_error(run.answers[4]), "Файл «huge.pdf» слишком велик: можно открыть не больше 2048 МБ");
    EXPECT_EQ(answer_error(run.answers[5]), "Файл не найден: " + (dir / "missing.pdf").string());
    EXPECT_TRUE(run.answers[6].contains("ok")) << run.answers[6];
    EXPECT_EQ(answer_error(run.answers[7]), "Это не обычный файл: «zero»");
}

// Scanned pages, inserted and merged files are read as documents are: a device, a pipe without a
// writer, a folder and a socket are refused at once in Russian, and so is a file of the system
// that looks regular, which may block (/proc/kmsg for root) or never end; nothing is removed.
TEST(BoundedInputs, SourcesThatAreNoFilesAreRefusedWithoutWaiting) {
    TempDir dir;
    const auto [fifo, folder] = pipe_and_folder(dir, ".jpg");
    const fs::path socket = dir / "sock.pdf";
    const SocketFile listening(socket);
    // Only root may read the kernel's messages, which block until the next one.
    const fs::path system = ::geteuid() == 0 ? fs::path("/proc/kmsg") : fs::path("/proc/self/status");
    const std::string system_name = system.filename();
    // A name with a line feed and a terminal escape reaches the log written out.
    const fs::path odd_name = dir / "счёт\n01:02:03 подделка\x1b[2J.pdf";
    fs::copy_file(fixture("text.pdf"), odd_name);

    const auto scan = [](const fs::path& path) {
        return command("scan_open", {{"paths", Json::array({path.string()})}, {"name", "Скан"}});
    };
    const std::vector<std::pair<Json, std::string>> cases = {
        {scan("/dev/zero"), "Это не обычный файл: «zero»"},
        {scan(fifo), "Это не обычный файл: «pipe.jpg»"},
        {scan(folder), "Это не обычный файл: «folder.jpg»"},
        {scan(system), "Это не обычный файл: «" + system_name + "»"},
        {open_command(socket), "Это не обычный файл: «sock.pdf»"},
        {open_command(system), "Это не обычный файл: «" + system_name + "»"},
        {command("merge_files", {{"sources", Json::array({{{"kind", "file"}, {"path", system.string()}},
                                                          {{"kind", "file"}, {"path", fixture("text.pdf").string()}}})},
                                 {"name", "Сводный"}}),
         "Это не обычный файл: «" + system_name + "»"},
        {open_command(odd_name), ""},
        {command("scan_append", {{"paths", Json::array({"/dev/zero"})}}), "Это не обычный файл: «zero»"},
        {command("scan_append", {{"paths", Json::array({fifo.string()})}}), "Это не обычный файл: «pipe.jpg»"},
        {command("insert_files", {{"paths", Json::array({system.string()})}, {"at", 0}}),
         "Это не обычный файл: «" + system_name + "»"},
        {command("insert_files", {{"paths", Json::array({socket.string()})}, {"at", 0}}),
         "Это не обычный файл: «sock.pdf»"},
    };
    std::vector<Json> lines;
    for (const auto& [line, error] : cases) lines.push_back(line);
    const CmdRun run = run_cmd(dir, lines, {.through = {"timeout", std::to_string(kRunLimitSeconds)}});
    ASSERT_EQ(run.exit_code, 0) << "stopped after " << kRunLimitSeconds << " s\n" << run.log;
    ASSERT_EQ(run.answers.size(), cases.size()) << run.log;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(velkora::dump_json(cases[i].first));
        if (cases[i].second.empty()) {
            EXPECT_TRUE(run.answers[i].contains("ok")) << run.answers[i];
        } else {
            EXPECT_EQ(answer_error(run.answers[i]), cases[i].second);
        }
    }
    EXPECT_NE(run.log.find("открыт «счёт\\n01:02:03 подделка\\x1b[2J.pdf»"), std::string::npos) << run.log;
    for (const std::string& line : lines_of(run.log)) EXPECT_FALSE(line.starts_with("01:02:03 подделка")) << line;
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::exists(fifo));
    EXPECT_TRUE(fs::exists("/dev/zero"));
}

// The two inputs that once held the picture decoders, opened as documents.
TEST(BoundedInputs, PicturesClaimingMorePixelsThanTheirBytesHoldAreRefused) {
    TempDir dir;
    const fs::path corpus = VELKORA_FUZZ_CORPUS_DIR;
    const fs::path png = dir / "chunk.png", bmp = dir / "rle.bmp";
    fs::copy_file(corpus / "png" / "reproducer-chunk-2gb-alloc.png", png);
    // The bitmap decoder's fuzz input goes to that decoder whatever its first bytes; as a file it
    // needs the bitmap's "BM" to be taken for one.
    write_text(bmp, "BM" + read_text(corpus / "bmp" / "reproducer-rle-slow.bmp").substr(2));
    const CmdRun run = run_cmd(dir, {open_command(png), open_command(bmp)},
                               {.through = {"timeout", std::to_string(kRunLimitSeconds)}});
    ASSERT_EQ(run.exit_code, 0) << run.log;
    ASSERT_EQ(run.answers.size(), 2u) << run.log;
    EXPECT_EQ(answer_error(run.answers[0]), "Картинка не читается: PNG обрезан: блок в 2009595941 байт длиннее файла");
    EXPECT_EQ(answer_error(run.answers[1]), "Картинка не читается: BMP без точек: 0 × 1631140086");
}

// 200 pages draw one stream of 250 MB of blanks: opening classifies every page, the search reads
// every page's words, page_text the last page's, all within a minute together.
TEST(BoundedInputs, AStreamSharedByEveryPageIsReadOnce) {
    TempDir dir;
    const CmdRun run = run_cmd(dir,
                               {open_command(fixture("shared-stream.pdf")), command("search", {{"query", "shared"}}),
                                command("page_text", {{"page", 199}})},
                               {.through = {"timeout", std::to_string(kRunLimitSeconds)}});
    ASSERT_EQ(run.exit_code, 0) << "stopped after " << kRunLimitSeconds << " s\n" << run.log;
    ASSERT_EQ(run.answers.size(), 3u) << run.log;
    ASSERT_TRUE(run.answers[0].contains("ok")) << run.answers[0];
    EXPECT_EQ(run.answers[0]["ok"]["pageCount"], 200);
    ASSERT_TRUE(run.answers[1].contains("ok")) << run.answers[1];
    EXPECT_EQ(run.answers[1]["ok"]["hits"].size(), 200u);
    ASSERT_TRUE(run.answers[2].contains("ok")) << run.answers[2];
    EXPECT_NE(velkora::dump_json(run.answers[2]["ok"]).find("shared"), std::string::npos);
}

// PDFs of a few hundred kilobytes whose pages decode streams of 250 MB: one stream drawn by 200
// pages under resources of their own, eight pages with a stream each, and one stream past the
// limit of one stream. Each opens within a gigabyte, as the system counts the process's peak; the
// stream past the limit is refused with its reason in the log, and its page does not count.
TEST(BoundedInputs, StreamsOfHundredsOfMegabytesOpenWithinAGigabyte) {
    TempDir dir;
    for (const Bomb& bomb : {Bomb{"shared", 200}, Bomb{"eight", 8}, Bomb{"too-large", 1}}) {
        SCOPED_TRACE(bomb.kind);
        const auto [file, home] = make_bomb(dir, bomb.kind);
        EXPECT_LT(fs::file_size(file), std::uintmax_t{2} << 20);
        CmdProcess cmd(home);
        cmd.send(open_command(file));
        const Json opened = cmd.next_answer().value_or(Json());
        std::vector<std::string> rest;
        EXPECT_EQ(cmd.finish(rest), 0);
        ASSERT_TRUE(opened.contains("ok")) << opened;
        EXPECT_EQ(opened["ok"]["pageCount"], bomb.pages);
        EXPECT_LT(cmd.peak_kib(), kPeakLimitKib) << "peak " << cmd.peak_kib() / 1024 << " MiB";
        const std::string log = read_text(home / "err.txt");
        if (bomb.kind == "too-large") {
            EXPECT_NE(log.find("«too-large.pdf»: не прочитана страница 1: файл повреждён: поток не распаковывается "
                               "(поток 4 0 R после распаковки больше 256 МБ)"),
                      std::string::npos)
                << log;
        } else {
            EXPECT_EQ(log.find("не прочитана"), std::string::npos) << log;
        }
    }
}

// The same bombs made of real text operators (a line shown again and again) instead of blanks:
// reading one such page would hold millions of glyphs and operations. Each page's text is refused
// with its reason in the log, every page named; the document opens within a gigabyte (the peak
// read when the open has answered), and the search and page_text answer within it too.
TEST(BoundedInputs, PagesOfMillionsOfTextOperatorsAreRefusedAndTheDocumentOpens) {
    TempDir dir;
    for (const Bomb& bomb : {Bomb{"shared-text", 200}, Bomb{"eight-text", 8}}) {
        SCOPED_TRACE(bomb.kind);
        const auto [file, home] = make_bomb(dir, bomb.kind);
        CmdProcess cmd(home);
        cmd.send(open_command(file));
        const Json opened = cmd.next_answer().value_or(Json());
        const long open_peak_kib = cmd.peak_kib_so_far();
        cmd.send(command("search", {{"query", "the"}}));
        const Json searched = cmd.next_answer().value_or(Json());
        cmd.send(command("page_text", {{"page", bomb.pages - 1}}));
        const Json text = cmd.next_answer().value_or(Json());
        std::vector<std::string> rest;
        EXPECT_EQ(cmd.finish(rest), 0);
        ASSERT_TRUE(opened.contains("ok")) << opened;
        EXPECT_EQ(opened["ok"]["pageCount"], bomb.pages);
        EXPECT_TRUE(searched.contains("ok")) << searched;
        EXPECT_TRUE(text.contains("ok")) << text;
        EXPECT_GT(open_peak_kib, 0);
        EXPECT_LT(open_peak_kib, kPeakLimitKib) << "peak " << open_peak_kib / 1024 << " MiB";
        const std::string log = read_text(home / "err.txt");
        const std::string refused = fmt::format("«{}.pdf»: не прочитаны страницы 1–{}: файл повреждён: на странице ",
                                                bomb.kind, bomb.pages);
        EXPECT_NE(log.find(refused), std::string::npos) << log;
        EXPECT_LT(cmd.peak_kib(), kPeakLimitKib) << "peak with the search " << cmd.peak_kib() / 1024 << " MiB";
    }
}

// PDFs of a few kilobytes of real operators (make_hostile_pages.py) whose pages would take a
// reader or PDFium without end, under a 2 GB address-space limit: a 4 GB one once ended the whole
// program drawing them.

// The thumbnail and the picture of the first page are blank paper of the page's size, the page's
// render and the view carry the reason the window shows for a page that failed to draw, the log
// names the page, and the program answers the command after them.
TEST_P(HostilePages, AreAnsweredAsBlankPaperWithTheReasonWithinTwoGigabytes) {
    const Hostile& hostile = GetParam();
    TempDir dir;
    const auto [file, home] = make_bomb(dir, hostile.kind, VELKORA_HOSTILE_PAGES_SCRIPT);
    const fs::path page = dir / "page.png", band = dir / "band.png";
    CmdProcess cmd(home, {}, kAddressSpace);
    const Json opened = cmd.ask(open_command(file));
    const Json thumbnail = cmd.ask(command("page_thumbnail", {{"page", 0}}));
    const Json picture = cmd.ask(picture_line("velkora://localhost/page/1/0/800?v=0", page));
    const Json banded = cmd.ask(picture_line("velkora://localhost/band/1/0/800/100/50?v=0", band));
    const Json render = cmd.ask(command("page_render", {{"page", 0}}));
    const Json next = cmd.ask(command("app_version"));
    std::vector<std::string> rest;
    EXPECT_EQ(cmd.finish(rest), 0);
    const std::string log = read_text(home / "err.txt");

    ASSERT_TRUE(opened.contains("ok")) << opened << log;
    EXPECT_EQ(opened["ok"]["pageCount"], hostile.pages);
    const std::string shown = "Страница не отрисована: файл повреждён: " + hostile.reason;
    EXPECT_EQ(opened["ok"]["renderError"], shown);
    ASSERT_TRUE(thumbnail.contains("ok")) << thumbnail;
    EXPECT_TRUE(thumbnail["ok"].get<std::string>().starts_with("data:image/png;base64,"));
    ASSERT_TRUE(picture.contains("ok")) << picture << log;
    EXPECT_EQ(png_size_and_ink(page), "800x1132 0\n");
    ASSERT_TRUE(banded.contains("ok")) << banded;
    EXPECT_EQ(png_size_and_ink(band), "800x50 0\n");
    ASSERT_TRUE(render.contains("ok")) << render;
    EXPECT_EQ(render["ok"]["renderError"], shown);
    EXPECT_TRUE(next.contains("ok")) << next << log;
    EXPECT_NE(
        log.find(fmt::format("«{}.pdf»: страница 1 не нарисована: файл повреждён: {}", hostile.kind, hostile.reason)),
        std::string::npos)
        << log;
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostilePages,
    ::testing::Values(Hostile{"nested-forms", 20, "содержимое страницы слишком сложное (форма 4 0 R)"},
                      Hostile{"shared-text", 200, "на странице слишком много текста"},
                      Hostile{"content-array", 1, "на странице слишком много текста"}),
    [](const ::testing::TestParamInfo<Hostile>& file) { return velkora::testing::case_name(file.param.kind); });

// 200 pages each paint one form of 50 000 path operations 4000 times: the open and the search
// refuse every page with the form named once for the whole file, and the form is never painted
// 4000 times on each page (which took minutes); a page of the file is answered as blank paper.
TEST(HostileForms, AFormPaintedThousandsOfTimesIsRefusedOnceForTheWholeFile) {
    TempDir dir;
    const auto [file, home] = make_bomb(dir, "painted-forms", VELKORA_HOSTILE_PAGES_SCRIPT);
    CmdProcess cmd(home, {}, kAddressSpace);
    const Json opened = cmd.ask(open_command(file));
    const Json searched = cmd.ask(command("search", {{"query", "the"}}));
    const Json thumbnail = cmd.ask(command("page_thumbnail", {{"page", 199}}));
    std::vector<std::string> rest;
    EXPECT_EQ(cmd.finish(rest), 0);
    const std::string log = read_text(home / "err.txt");
    ASSERT_TRUE(opened.contains("ok")) << opened << log;
    EXPECT_EQ(opened["ok"]["pageCount"], 200);
    ASSERT_TRUE(searched.contains("ok")) << searched;
    EXPECT_TRUE(searched["ok"]["hits"].empty());
    EXPECT_TRUE(thumbnail.contains("ok")) << thumbnail;
    const std::string refused =
        "«painted-forms.pdf»: не прочитаны страницы 1–200: файл повреждён: содержимое страницы слишком сложное "
        "(форма 3 0 R)";
    EXPECT_NE(log.find(refused), std::string::npos) << log;
    std::size_t named = 0;
    for (std::size_t at = log.find("форма 3 0 R"); at != std::string::npos; at = log.find("форма 3 0 R", at + 1))
        ++named;
    // Once at the open, once for the thumbnail's page.
    EXPECT_EQ(named, 2u) << log;
}

// 100 pages share one stream of 200 000 one-letter text runs between 200 000 inline pictures,
// within the limits of text (the search read each page again, 38 s and 1.9 GB): the pictures
// count toward the page's operations, so each page is refused with its reason, once for all of
// them, and the search does not read them again.
TEST(HostileForms, InlinePicturesCountTowardThePageOperations) {
    TempDir dir;
    const auto [file, home] = make_bomb(dir, "inline-images", VELKORA_HOSTILE_PAGES_SCRIPT);
    CmdProcess cmd(home, {}, kAddressSpace);
    const Json opened = cmd.ask(open_command(file));
    const Json searched = cmd.ask(command("search", {{"query", "the"}}));
    std::vector<std::string> rest;
    EXPECT_EQ(cmd.finish(rest), 0);
    const std::string log = read_text(home / "err.txt");
    ASSERT_TRUE(opened.contains("ok")) << opened << log;
    ASSERT_TRUE(searched.contains("ok")) << searched;
    EXPECT_TRUE(searched["ok"]["hits"].empty());
    EXPECT_NE(log.find("«inline-images.pdf»: не прочитаны страницы 1–100: файл повреждён: на странице слишком много "
                       "операций"),
              std::string::npos)
        << log;
}
