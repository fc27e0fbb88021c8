// The scanning commands through velkora-cmd against the loopback eSCL scanner and SANE's test
// backend, with the results checked by ImageMagick, xmllint, pdfinfo and pdfimages, and the
// loopback scanner checked against sane-airscan's own eSCL client.

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "commands/scanning/scanning_env.hpp"
#include "fake_escl_server.hpp"
#include "scan_settings_text.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// Made once per process and shared by the tests, so the bytes the server sends are the same ones
// whose size is later compared with the saved file.
const std::string& page_jpeg() {
    static const std::string jpeg = a4_page_jpeg(true);
    return jpeg;
}

// Answers for the fake server's script: status 200 with the shared JPEG and both fault flags off.
// The server takes them in order, across jobs as well as within one.
std::vector<FakePage> pages(std::size_t count) {
    return std::vector<FakePage>(count, FakePage{200, page_jpeg(), false, false});
}

// A failing tool is recorded with its command and output but does not stop the test; the caller
// goes on with whatever was printed.
std::string tool(const std::string& command) {
    const ToolRun run = run_tool(command);
    EXPECT_EQ(run.exit_code, 0) << command << "\n" << run.out;
    return run.out;
}

// The preview's width and height, read by ImageMagick.
std::string preview_size(const TempDir& dir, const std::string& thumb) {
    const std::string prefix = "data:image/png;base64,";
    EXPECT_TRUE(thumb.starts_with(prefix));
    write_text(dir / "thumb.b64", thumb.substr(prefix.size()));
    tool("base64 -d " + quoted(dir / "thumb.b64") + " > " + quoted(dir / "thumb.png"));
    return tool("identify -format '%w %h' " + quoted(dir / "thumb.png"));
}

// Makes the folder before any scan, so that a test can name page files in advance. The permissions
// are set to 0700 whatever the umask left.
fs::path scan_folder_in(const TempDir& dir, const std::string& name) {
    const fs::path folder = dir / "tmp" / name;
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    return folder;
}

// The scan folders in `root` and everything in them (other programs leave files of their own there).
std::vector<std::string> scan_files_under(const fs::path& root) {
    std::vector<std::string> out;
    // Judged by the path relative to the root: "velkora-scan-5/page-001.jpg" is listed, as is the
    // bare folder, while anything under another top-level name is passed over.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (fs::relative(entry.path(), root).string().starts_with("velkora-scan-"))
            out.push_back(entry.path().string());
    return out;
}

}  // namespace

TEST(ScanCommands, AScannerAddedByAddressScansAPlatenPageWithItsDensityAndPreview) {
    TempDir dir;
    FakeEsclServer server(fake_scanner(pages(1)));
    // Given without scheme or path, as a user would type it; the id in the answer must carry the
    // full base URL. The scan command can use that id in the same batch because it is known
    // beforehand.
    const std::string address = "127.0.0.1:" + std::to_string(server.port());
    const CmdRun run = run_cmd(dir,
                               {command("scan_add_address", {{"address", address}}),
                                scan_run_command("escl:" + server.base(), "platen", "RGB24", 300)},
                               scanning_env(dir));
    ASSERT_EQ(run.answers.size(), 2u) << run.log;
    const Json& device = run.answers[0]["ok"];
    // The keys are compared as a sequence, so their order counts too: "via" comes before
    // "sources", which an alphabetical object would turn round.
    std::vector<std::string> keys;
    for (const auto& item : device.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "via", "sources"}));
    EXPECT_EQ(device["id"], "escl:" + server.base());
    EXPECT_EQ(device["name"], "Fake Scanner 3000");
    EXPECT_EQ(device["via"], "по сети");
    EXPECT_EQ(device["sources"][1]["label"], "Автоподатчик");
    // Compared byte for byte, including the two-space indent and the absence of a final newline.
    // What is stored is the full base URL, not the short address that was typed.
    EXPECT_EQ(read_text(dir / "config" / "ru.tolvane.velkora" / "scanners.json"), "[\n  \"" + server.base() + "\"\n]");
    EXPECT_NE(run.log.find("сканеры: по адресу " + server.base() + " — Fake Scanner 3000"), std::string::npos)
        << run.log;

    const Json& scan = run.answers[1]["ok"];
    ASSERT_TRUE(scan.is_object()) << run.answers[1];
    const fs::path page = scan["pages"][0]["path"].get<std::string>();
    EXPECT_EQ(page.filename(), "page-001.jpg");
    EXPECT_EQ(page.parent_path(), fs::path(scan["dir"].get<std::string>()));
    EXPECT_EQ(page.parent_path().parent_path(), dir / "tmp");
    EXPECT_EQ(tool("identify -format '%x %y %U' " + quoted(page)), "300 300 PixelsPerInch");
    // The file is exactly 18 bytes longer than what the scanner sent, the size of a JFIF APP0
    // segment without a thumbnail: a 2-byte marker and 16 bytes of length and fields. The density
    // is thus written in without encoding the picture again.
    EXPECT_EQ(fs::file_size(page), page_jpeg().size() + 18);
    // A 2480×3508 page scaled to a width of 160 has a height of 160 × 3508 / 2480 = 226.3, which
    // becomes 226.
    EXPECT_EQ(preview_size(dir, scan["pages"][0]["thumb"]), "160 226");

    // A platen holds one sheet, so the page is asked for once, with no second request to learn
    // that there are no more, and the job is then deleted on the scanner.
    EXPECT_EQ(server.count("GET", "/NextDocument"), 1u);
    EXPECT_EQ(server.count("DELETE", "/eSCL/ScanJobs/1"), 1u);
    for (const SeenRequest& request : server.requests()) {
        if (request.method != "POST") continue;
        // The whole settings document is compared as text, so a change in element order or spacing
        // fails here even if the XML means the same.
        EXPECT_EQ(request.body, kPlatenRgb300Settings);
        write_text(dir / "settings.xml", request.body);
        tool("xmllint --noout " + quoted(dir / "settings.xml"));
    }
}

TEST(ScanCommands, AnAddressThatAnswersNothingIsNotRemembered) {
    TempDir dir;
    FakeScanner doctype = fake_scanner({});
    // Well-formed XML that declares a DOCTYPE, which the reader of scanner answers must refuse
    // before it looks at the content.
    doctype.capabilities = "<?xml version=\"1.0\"?><!DOCTYPE x><x/>";
    FakeEsclServer server(doctype);
    // Four failures in one batch: a port where nothing listens, a blank address, a server with a
    // refused answer, and a scan request without its mode.
    const CmdRun run = run_cmd(
        dir,
        {command("scan_add_address", {{"address", "127.0.0.1:1"}}), command("scan_add_address", {{"address", "  "}}),
         command("scan_add_address", {{"address", "127.0.0.1:" + std::to_string(server.port())}}),
         command("scan_run", {{"params", {{"device", "escl:x"}, {"source", "platen"}}}})},
        scanning_env(dir));
    ASSERT_EQ(run.answers.size(), 4u) << run.log;
    // The address is quoted as it was typed, while the reason names the full URL that was tried,
    // with the scheme and the /eSCL path filled in.
    EXPECT_EQ(run.answers[0]["err"],
              "По адресу «127.0.0.1:1» сканер не ответил по eSCL: нет связи с http://127.0.0.1:1/eSCL");
    EXPECT_EQ(run.answers[1]["err"], "По адресу «  » сканер не ответил по eSCL: Укажите адрес сканера");
    EXPECT_EQ(run.answers[2]["err"],
              "По адресу «127.0.0.1:" + std::to_string(server.port()) +
                  "» сканер не ответил по eSCL: ответ сканера не XML: объявление DOCTYPE не допускается");
    // "escl:x" is no usable device either, yet the complaint is about the missing field: the
    // parameters are checked before any scanner is contacted.
    EXPECT_EQ(run.answers[3]["err"], "invalid args `params` for command `scan_run`: missing field `mode`");
    EXPECT_NE(run.log.find("сканеры: по адресу: По адресу «  » сканер не ответил по eSCL: Укажите адрес сканера"),
              std::string::npos);
    // The list is written only for an address that answered, so after three failures the file does
    // not exist at all, not even as an empty list.
    EXPECT_FALSE(fs::exists(dir / "config" / "ru.tolvane.velkora" / "scanners.json"));
}

TEST(ScanCommands, ScannedPagesBecomeANewTabOrAppendedPagesAndTheirFilesGo) {
    TempDir dir;
    FakeEsclServer server(fake_scanner(pages(3)));
    const std::string device = "escl:" + server.base();
    const CmdOptions env = scanning_env(dir);
    // Without a folder argument the scan makes its own; the next runs are given that folder to
    // continue in. Each platen scan takes one of the server's three pages.
    const CmdRun first = run_cmd(dir, {scan_run_command(device, "platen", "RGB24", 300)}, env);
    ASSERT_TRUE(first.answers.at(0)["ok"].is_object()) << first.answers.at(0);
    const fs::path folder = first.answers[0]["ok"]["dir"].get<std::string>();

    Json paths = Json::array();
    // Written out before pages 2 and 3 exist, because all commands of the batch are composed
    // beforehand. This relies on the numbering going on within a folder.
    for (const char* name : {"page-001.jpg", "page-002.jpg", "page-003.jpg"}) paths.push_back((folder / name).string());
    // A second run_cmd adds to the folder the first one left, so the next page number cannot come
    // from the first run's memory.
    const CmdRun second = run_cmd(
        dir,
        {scan_run_command(device, "platen", "RGB24", 300, folder.string()),
         scan_run_command(device, "platen", "RGB24", 300, folder.string()),
         command("scan_open", {{"paths", paths}, {"name", "Скан"}}), save_as_command(dir / "three.pdf")},
        env);
    ASSERT_EQ(second.answers.size(), 4u) << second.log;
    EXPECT_EQ(second.answers[1]["ok"]["pages"][0]["path"], paths[2]);
    const Json& view = second.answers[2]["ok"];
    ASSERT_TRUE(view.is_object()) << second.answers[2];
    // A new tab made from scans has no file yet, so its given name stands where the path would be.
    EXPECT_EQ(view["path"], "Скан");
    EXPECT_EQ(view["pageCount"], 3);
    EXPECT_NE(second.log.find("скан «Скан»: страниц 3"), std::string::npos);
    // Opening the scans uses up their folder; the saved PDF below must still hold all three pages.
    EXPECT_FALSE(fs::exists(folder));
    const std::string info = tool("pdfinfo " + quoted(dir / "three.pdf"));
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    // A4 follows from the density kept in each JPEG: 2480 / 300 × 72 = 595.2 points wide and 3508
    // / 300 × 72 = 841.9 high. With a wrong density the pixels would be the same but the page size
    // would not.
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    const std::vector<std::string> images = lines_of(tool("pdfimages -list " + quoted(dir / "three.pdf")));
    // Two heading lines and one line for each of the three pictures; the loop therefore starts at
    // index 2.
    ASSERT_EQ(images.size(), 5u);
    for (std::size_t i = 2; i < images.size(); ++i) {
        EXPECT_NE(images[i].find(" 2480  3508 "), std::string::npos) << images[i];
        EXPECT_NE(images[i].find("   300   300 "), std::string::npos) << images[i];
    }
}

TEST(ScanCommands, AppendedScansAreOneUndoStep) {
    TempDir dir;
    // One script serves both feeder scans: five sheets, a 404 that ends the first job, then two
    // sheets for the second. Without the 404 the first scan would take all seven.
    std::vector<FakePage> script = pages(5);
    script.push_back(FakePage{404, "", false, false});
    for (const FakePage& page : pages(2)) script.push_back(page);
    FakeEsclServer server(fake_scanner(script));
    const std::string device = "escl:" + server.base();
    // The folders are named here and not by the scan, so that the paths for scan_open and
    // scan_append can be written into the same batch as the scans that fill them.
    const fs::path five = scan_folder_in(dir, "velkora-scan-5");
    const fs::path two = scan_folder_in(dir, "velkora-scan-2");
    Json five_paths = Json::array();
    for (int n = 1; n <= 5; ++n) five_paths.push_back((five / fmt::format("page-{:03}.jpg", n)).string());
    const Json two_paths = Json::array({(two / "page-001.jpg").string(), (two / "page-002.jpg").string()});
    const CmdRun run = run_cmd(dir,
                               {scan_run_command(device, "feeder", "Grayscale8", 300, five.string()),
                                command("scan_open", {{"paths", five_paths}, {"name", "Пять"}}),
                                scan_run_command(device, "feeder", "Grayscale8", 300, two.string()),
                                command("scan_append", {{"paths", two_paths}}), command("undo"),
                                command("scan_append", {{"paths", Json::array({(dir / "missing.jpg").string()})}})},
                               scanning_env(dir));
    ASSERT_EQ(run.answers.size(), 6u) << run.log;
    EXPECT_EQ(run.answers[0]["ok"]["pages"].size(), 5u);
    EXPECT_EQ(run.answers[1]["ok"]["pageCount"], 5);
    EXPECT_EQ(run.answers[2]["ok"]["pages"].size(), 2u);
    const Json& appended = run.answers[3]["ok"];
    ASSERT_TRUE(appended.is_object()) << run.answers[3];
    EXPECT_EQ(appended["pageCount"], 7);
    // Pages count from 0: the five old ones are 0 to 4, so the view moves to 5, the first appended
    // page.
    EXPECT_EQ(appended["page"], 5);
    EXPECT_EQ(appended["note"], "добавлено отсканированных страниц: 2");
    // One undo goes from 7 straight back to 5; if each sheet were a step of its own, 6 pages would
    // remain.
    EXPECT_EQ(run.answers[4]["ok"]["pageCount"], 5);
    // Only the start is compared, as the text after the colon is the reason for the failed read.
    EXPECT_TRUE(run.answers[5]["err"].get<std::string>().starts_with("Не прочитать «" + (dir / "missing.jpg").string() +
                                                                     "»: "));
    // The appended scans' folder is gone as well, although the append was undone: undo takes back
    // the pages, not the files.
    EXPECT_FALSE(fs::exists(five));
    EXPECT_FALSE(fs::exists(two));
}

// A feeder that breaks off keeps the sheets it gave and says why the rest is missing; only 404
// and 410 mean that the feeder is empty.
TEST(ScanCommands, AFeederThatBreaksOffKeepsItsSheetsAndSaysWhy) {
    TempDir dir;
    // The same answer as a whole page except for the flag, so any difference in the outcome comes
    // from the broken transfer alone.
    FakePage cut = pages(1)[0];
    cut.cut = true;
    const FakePage whole = pages(1)[0];
    // The script of one feeder, how many sheets must be kept, and the expected error; a null error
    // means that the feeder simply ran empty.
    struct Case {
        std::vector<FakePage> script;
        std::size_t pages;
        Json error;
    };
    // Every script has a whole page after the answer that ends it. A scan that skipped the bad
    // answer and went on would return one page too many, for example 2 instead of 1 in the first
    // case.
    const std::vector<Case> cases = {
        {{whole, FakePage{500, "", false, false}, whole}, 1, "Сканер ответил 500 вместо следующей страницы"},
        {{whole, cut, whole}, 1, "the connection's text"},
        {{whole, whole, FakePage{404, "", false, false}, whole}, 2, nullptr},
        {{whole, FakePage{410, "", false, false}, whole}, 1, nullptr},
    };
    // A server for each case, since a script is used up as it is read. They are held here so that
    // all stay up until the single run_cmd below has ended.
    std::vector<std::unique_ptr<FakeEsclServer>> servers;
    std::vector<Json> lines;
    for (const Case& c : cases) {
        FakeScanner scanner = fake_scanner(c.script);
        servers.push_back(std::make_unique<FakeEsclServer>(std::move(scanner)));
        lines.push_back(scan_run_command("escl:" + servers.back()->base(), "feeder", "RGB24", 300));
    }
    // All cases go through one run; answers come back in the order of the commands, so index i
    // joins an answer to its case.
    const CmdRun run = run_cmd(dir, lines, scanning_env(dir));
    ASSERT_EQ(run.answers.size(), cases.size()) << run.log;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Breaking off is still a success: the answer is "ok" with the sheets so far, and the
        // reason sits in its "error" field beside them.
        const Json& result = run.answers[i]["ok"];
        ASSERT_TRUE(result.is_object()) << i << " " << run.answers[i];
        EXPECT_EQ(result["pages"].size(), cases[i].pages) << i;
        for (const Json& page : result["pages"]) EXPECT_TRUE(fs::exists(page["path"].get<std::string>())) << i;
        // This text is a marker, not an expected message: the wording of a broken connection
        // varies, so only its fixed beginning is checked. The other cases compare the whole value,
        // null included.
        if (cases[i].error == "the connection's text")
            EXPECT_TRUE(result["error"].is_string() &&
                        result["error"].get<std::string>().starts_with("Страница не получена: "))
                << result["error"];
        else EXPECT_EQ(result["error"], cases[i].error) << i;
    }
}

TEST(ScanCommands, SaneDevicesAreListedAfterTheNetworkSearch) {
    TempDir dir;
    // The scan names the device as the listing is expected to give it. Source and mode are SANE's
    // own words, "Flatbed" and "Gray", not the "platen" and "RGB24" used for eSCL.
    const CmdRun run = run_cmd(
        dir, {command("scan_devices"), scan_run_command("sane:test:0", "Flatbed", "Gray", 50), command("scan_wia")},
        scanning_env(dir, "test\n"));
    ASSERT_EQ(run.answers.size(), 3u) << run.log;
    const Json& list = run.answers[0]["ok"];
    ASSERT_TRUE(list.is_object()) << run.answers[0];
    // The missing mDNS daemon goes to the log only; the answer carries no note about it, since a
    // device was still found.
    EXPECT_EQ(list["note"], nullptr);
    ASSERT_FALSE(list["devices"].empty());
    const Json& test = list["devices"][0];
    EXPECT_EQ(test["id"], "sane:test:0");
    EXPECT_EQ(test["via"], "SANE");
    EXPECT_EQ(test["sources"][0]["id"], "Flatbed");
    EXPECT_EQ(test["sources"][1]["id"], "Automatic Document Feeder");
    EXPECT_EQ(test["sources"][1]["feeder"], true);
    EXPECT_EQ(test["sources"][0]["modes"][0]["id"], "Gray");
    EXPECT_EQ(test["sources"][0]["modes"][1]["id"], "Color");
    EXPECT_NE(run.log.find("mDNS недоступен: Daemon not running"), std::string::npos) << run.log;
    // The logged count covers the network search alone, which is why it says 0 while the list
    // holds the SANE device.
    EXPECT_NE(run.log.find("сканеры: найдено 0 за "), std::string::npos) << run.log;
    // Pages from SANE are saved as PNG, whereas eSCL pages keep the JPEG the scanner sent.
    EXPECT_EQ(fs::path(run.answers[1]["ok"]["pages"][0]["path"].get<std::string>()).filename(), "page-001.png");
    EXPECT_EQ(run.answers[2]["err"], "Служба сканирования Windows (WIA) недоступна: нет в этой системе");
}

TEST(ScanCommands, QuittingDuringAScanStopsItAtOnceAndLeavesNoFiles) {
    TempDir dir;
    FakePage stall;
    // The page request gets no answer, which holds the scan in the middle of its job for as long
    // as the test needs.
    stall.stall = true;
    FakeEsclServer server(fake_scanner({stall}));
    CmdOptions options = scanning_env(dir);
    options.own_environment = true;
    options.env["PATH"] = "/usr/bin:/bin";
    CmdProcess cmd(dir.path(), options);
    cmd.send(scan_run_command("escl:" + server.base(), "platen", "RGB24", 300));
    cmd.end_input();
    // The signal must not be sent before the page request has arrived, or the process could quit
    // before the scan was under way and the test would show nothing.
    ASSERT_TRUE(server.wait_for("GET", "/NextDocument", std::chrono::seconds(60))) << read_text(dir / "err.txt");

    const auto quit = std::chrono::steady_clock::now();
    const int status = cmd.stop(SIGTERM);
    // The page request may wait 180 s; quitting does not wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - quit, std::chrono::seconds(60));
    // The wait status must say that SIGTERM itself ended the process; an ordinary exit, even with
    // code 0, fails here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    const std::vector<std::string> left = scan_files_under(dir / "tmp");
    // gtest builds the message only when the check fails, so front() is reached only with a list
    // that is not empty.
    EXPECT_TRUE(left.empty()) << left.front() << "\n" << read_text(dir / "err.txt");
}

TEST(ScanCommands, SaneAirscanReadsTheLoopbackScannerAsAScanner) {
    TempDir dir;
    FakeEsclServer server(fake_scanner(pages(1)));
    // With airscan as the only backend listed and its discovery turned off below, scanimage can
    // reach no device but the one named "Fake".
    write_text(dir / "sane" / "dll.conf", "airscan\n");
    write_text(dir / "sane" / "airscan.conf",
               "[devices]\n\"Fake\" = " + server.base() + ", eSCL\n[options]\ndiscovery = disable\n");
    const ToolRun scanned = run_tool("env SANE_CONFIG_DIR=" + quoted(dir / "sane") +
                                     " scanimage -d airscan:e0:Fake --mode Gray --format=png --resolution=300 -o " +
                                     quoted(dir / "page.png"));
    ASSERT_EQ(scanned.exit_code, 0) << scanned.out;
    EXPECT_EQ(tool("identify -format '%m' " + quoted(dir / "page.png")), "PNG");
    // It asks once more after the page and takes the 404 as the end of the job.
    EXPECT_GE(server.count("GET", "/NextDocument"), 1u);
    // However often the client asks for a page, it must have created a single job.
    EXPECT_EQ(server.count("POST", "/ScanJobs"), 1u);
}
