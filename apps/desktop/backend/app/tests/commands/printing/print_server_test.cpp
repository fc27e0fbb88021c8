// print_document through velkora-cmd against a print server of the test's own: inside private
// namespaces, cupsd with a queue "test" that sends to an ippeveprinter keeping every document it
// receives in the test's spool folder. The machine's own print server is never asked.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-test-support/private_network.hpp"

#include "cmd_session.hpp"
#include "commands/printing/print_fixtures.hpp"

namespace velkora::test_support {
namespace {

namespace pn = velkora::testing;
using namespace std::chrono_literals;

// Each test reruns itself inside private namespaces, builds a PrintServer there and prints a
// fixture through a velkora-cmd run that CUPS_SERVER points at that server. The outcome is then
// read from three places: the run's log, the job lists of lpstat and the PDF files in the spool
// folder. Jobs move on in the server after velkora-cmd has ended, so checks on finished jobs poll
// with a time limit. The port can be fixed because each test has a network of its own.
constexpr int kPrinterPort = 8631;

// Tries one TCP connection to the loopback address and closes it again; start_printer calls it
// repeatedly until the printer listens.
bool port_answers(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return connected;
}

// The print server of one test: a system bus and avahi-daemon (ippeveprinter needs DNS-SD),
// the IPP printer, and cupsd with the queue "test" for it.
struct PrintServer {
    // The members start in the order they are declared, and each needs earlier ones: avahi needs
    // the bus, the printer the spool and the bus. They are destroyed in reverse, so the daemons
    // stop before their folder goes. Keep this order.
    TempDir folder;
    fs::path spool = readable(folder) / "printed";
    pn::PrivateSystemBus bus{folder / "bus"};
    pn::PrivateAvahi avahi{folder / "avahi", bus};
    std::unique_ptr<pn::Daemon> printer = start_printer();
    pn::PrivateCups cups{folder / "cups"};

    // By now the printer member answers on its port, which the "everywhere" queue relies on: CUPS
    // asks the printer itself for its abilities.
    PrintServer() {
        cups.add_queue("test", "ipp://127.0.0.1:" + std::to_string(kPrinterPort) + "/ipp/print", "everywhere");
        if (!pn::wait_until([this] { return accepting() == "test accepting"; }, 20s))
            throw std::runtime_error("the queue does not take jobs: " + lpstat("all"));
    }

    // cupsd runs its filters as the user lp, who must reach the spool in the test's folder.
    static fs::path readable(const TempDir& dir) {
        // Mode 0755: other users may enter and read the folder, but only the owner may write.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        return dir.path();
    }

    // "test accepting" or "test not accepting", from lpstat -a.
    std::string accepting() const {
        // lpstat adds more text after these words, so the answer is cut to a fixed string that can
        // be compared. Other output is returned whole and ends up in the failure message.
        const std::string out = run_tool("env CUPS_SERVER=" + cups.server() + " lpstat -a test").out;
        return out.starts_with("test accepting")       ? "test accepting"
               : out.starts_with("test not accepting") ? "test not accepting"
                                                       : out;
    }
    // Returns once the queue reports the change, so that a print that follows meets the refusal.
    void reject_jobs() const {
        ASSERT_EQ(run_tool("env CUPS_SERVER=" + cups.server() + " cupsreject test").exit_code, 0);
        ASSERT_TRUE(pn::wait_until([this] { return accepting() == "test not accepting"; }, 20s)) << accepting();
    }

    // Runs as the initialiser of the printer member, so it may use only the folder, spool and bus
    // declared before it. The spool must exist before the daemon starts. With -k the printer keeps
    // the documents it receives, and -f limits them to PDF, the extension printed() looks for.
    std::unique_ptr<pn::Daemon> start_printer() {
        fs::create_directories(spool);
        auto daemon = std::make_unique<pn::Daemon>(
            std::vector<std::string>{"ippeveprinter", "-p", std::to_string(kPrinterPort), "-d", spool.string(), "-k",
                                     "-f", "application/pdf", "Test"},
            folder / "ippeveprinter.log", bus.environment());
        if (!pn::wait_until([] { return port_answers(kPrinterPort); }, 20s))
            throw std::runtime_error("ippeveprinter does not answer: " + daemon->output());
        return daemon;
    }

    // Takes "all", "completed" or "not-completed" and returns one line a job, so an empty string
    // means no such jobs.
    std::string lpstat(const std::string& which) const {
        return run_tool("env CUPS_SERVER=" + cups.server() + " lpstat -W " + which + " -o").out;
    }
    // The files come in no particular order, and those of earlier jobs on the same server are
    // included.
    std::vector<fs::path> printed() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(spool))
            if (entry.path().extension() == ".pdf") files.push_back(entry.path());
        return files;
    }
    // The choice must come before print_document, whose dialog it answers; null cancels the
    // dialog. Waiting for the jobs lets the printing finish its work before the program ends and
    // the log is read.
    CmdRun print(const TempDir& dir, const Json& choice, const std::string& document = "print-shapes.pdf") const {
        return run_cmd(dir,
                       {open_command(print_fixture(document)), Json{{"printChoice", choice}}, command("print_document"),
                        wait_for_jobs()},
                       {.env = {{"CUPS_SERVER", cups.server()}}});
    }
};

// The command answers null whether the printing was cancelled, refused or failed, so this shows
// only that the script ran through. The first answer, that of opening the document, is not
// compared.
void expect_answered_null(const CmdRun& run) {
    ASSERT_EQ(run.answers.size(), 4u) << run.log;
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(run.answers[i], (Json{{"ok", nullptr}})) << run.log;
}

// A macro because the skip and the return must leave the test's own body. Outside the private
// network the test starts itself again by its full name, takes over the result and ends; the inner
// run passes the condition and goes on with the lines below. Where the namespaces are refused, the
// test is skipped.
#define RUN_IN_PRIVATE_NETWORK()                                                                                  \
    if (!pn::in_private_network()) {                                                                              \
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();                               \
        const auto run = pn::rerun_in_private_network(std::string(info->test_suite_name()) + "." + info->name()); \
        if (run.refused) GTEST_SKIP() << run.output;                                                              \
        EXPECT_EQ(run.exit_code, 0) << run.output;                                                                \
        return;                                                                                                   \
    }                                                                                                             \
    pn::prepare_private_network()

TEST(PrintServer, ACancelledDialogPrintsNothingAndChosenRangesPrintOnce) {
    RUN_IN_PRIVATE_NETWORK();
    PrintServer server;
    {
        SCOPED_TRACE("cancelled");
        TempDir dir;
        const CmdRun run = server.print(dir, nullptr);
        expect_answered_null(run);
        EXPECT_NE(run.log.find("печать «print-shapes.pdf»: страниц 4"), std::string::npos) << run.log;
        EXPECT_EQ(server.lpstat("all"), "");
    }
    {
        SCOPED_TRACE("pages 3 to 1 and 2 to 3");
        TempDir dir;
        // Pages 3, 2, 1 and then 2, 3 make the five pages counted below, and both ranges must
        // arrive as one document.
        const CmdRun run = server.print(dir, Json{{"printer", "test"}, {"ranges", Json::array({{2, 0}, {1, 2}})}});
        expect_answered_null(run);
        ASSERT_TRUE(pn::wait_until([&] { return !server.lpstat("completed").empty(); }, 60s)) << server.lpstat("all");
        const std::vector<fs::path> printed = server.printed();
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(run_tool("qpdf --check " + quoted(printed[0])).exit_code, 0);
        EXPECT_EQ(pdf_page_count(printed[0]), 5);
    }
    {
        SCOPED_TRACE("odd sheets, the last first: left to the server");
        TempDir dir;
        // The server still holds the document of the previous block, so the new one is found by
        // leaving out the files seen before.
        const std::vector<fs::path> before = server.printed();
        const CmdRun run = server.print(dir, Json{{"printer", "test"}, {"pageSet", "odd"}, {"reverse", true}});
        expect_answered_null(run);
        // Two lines, because the job of the previous block is listed as completed too.
        ASSERT_TRUE(pn::wait_until([&] { return lines_of(server.lpstat("completed")).size() == 2; }, 60s))
            << server.lpstat("all");
        std::vector<fs::path> printed = server.printed();
        std::erase_if(printed, [&](const fs::path& file) { return std::ranges::find(before, file) != before.end(); });
        ASSERT_EQ(printed.size(), 1u);
        // The odd sheets of four pages are 1 and 3, which reversed gives 3, 1.
        EXPECT_EQ(printed_shapes(printed[0]), (std::vector<int>{3, 1}));
    }
}

TEST(PrintServer, AQueueThatRejectsJobsIsLoggedAndLeavesNoJob) {
    RUN_IN_PRIVATE_NETWORK();
    PrintServer server;
    server.reject_jobs();
    TempDir dir;
    const CmdRun run = server.print(dir, Json{{"printer", "test"}});
    expect_answered_null(run);
    EXPECT_NE(run.log.find("печать: Принтер не принял задание"), std::string::npos) << run.log;
    // "all" covers pending and finished jobs, so not even a cancelled job may have been made.
    EXPECT_EQ(server.lpstat("all"), "");
    EXPECT_TRUE(server.printed().empty());
}

TEST(PrintServer, APageThatFailsToRenderCancelsTheJob) {
    RUN_IN_PRIVATE_NETWORK();
    PrintServer server;
    TempDir dir;
    const CmdRun run = server.print(dir, Json{{"printer", "test"}}, "huge-second-page.pdf");
    expect_answered_null(run);
    // The colon tells the failure from the opening line of a print, which has the document's name
    // in quotes after the word.
    EXPECT_NE(run.log.find("печать: "), std::string::npos) << run.log;
    // The job was made and then cancelled: none is left pending, nothing reached the printer.
    EXPECT_NE(server.lpstat("completed"), "");
    EXPECT_EQ(server.lpstat("not-completed"), "");
    EXPECT_TRUE(server.printed().empty());
}

}  // namespace
}  // namespace velkora::test_support
