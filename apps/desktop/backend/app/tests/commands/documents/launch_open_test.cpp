// The file named on the command line, opened before the interface asks for it: the interface's
// first open of that path is answered by that open, with what an open of its own would answer.

#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

#include "velkora-app/app_state.hpp"
#include "velkora-app/commands/launch.hpp"

#include "app_fixture.hpp"
#include "document_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

CommandResult open(Harness& h, const std::string& path, Json password = nullptr) {
    return h.call("open_document", Json{{"path", path}, {"password", std::move(password)}});
}

std::size_t tab_count(Harness& h) { return h.call("document_tabs").value().size(); }

// How many lines of the log hold `text`.
std::size_t lines_with(Harness& h, std::string_view text) {
    const auto lines = h.log_lines();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.contains(text); }));
}

}  // namespace

// The same answer, tab and log line as an open of the interface's own; a second open of the
// path is an open of its own again.
TEST(LaunchOpen, AnswersTheFirstOpenOfTheLaunchFile) {
    const std::string path = fixture("text.pdf").string();
    Harness plain;
    const CommandResult expected = open(plain, path);
    ASSERT_TRUE(expected) << expected.error();

    Harness h({"velkora", path});
    start_launch_open(h.shell);
    EXPECT_EQ(open(h, path), expected);
    EXPECT_EQ(tab_count(h), 1u);
    EXPECT_EQ(lines_with(h, "открыт «text.pdf»"), 1u);

    ASSERT_TRUE(open(h, path));
    EXPECT_EQ(tab_count(h), 2u);
    EXPECT_EQ(lines_with(h, "открыт «text.pdf»"), 2u);
}

// A file that does not open answers the error an open of its own gives, and leaves no tab; a
// password then opens the file as usual.
TEST(LaunchOpen, AnswersTheErrorsOfTheFile) {
    TempDir dir;
    const std::string missing = (dir / "нет такого.pdf").string();
    const std::string encrypted = fixture("encrypted.pdf").string();
    for (const std::string& path : {missing, encrypted}) {
        Harness plain;
        Harness h({"velkora", path});
        start_launch_open(h.shell);
        EXPECT_EQ(open(h, path), open(plain, path)) << path;
        EXPECT_EQ(tab_count(h), 0u) << path;
    }

    Harness h({"velkora", encrypted});
    start_launch_open(h.shell);
    EXPECT_EQ(open(h, encrypted).error(), "PASSWORD_REQUIRED");
    const CommandResult view = open(h, encrypted, "секрет");
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ((*view)["protected"], true);
    EXPECT_EQ(tab_count(h), 1u);
}

// An open of another path, or one with a password, is an open of its own; the launch open's tab
// is there beside it.
TEST(LaunchOpen, OtherOpensAreTheirOwn) {
    const std::string launched = fixture("text.pdf").string();
    const std::string other = fixture("owner-only.pdf").string();
    Harness h({"velkora", launched});
    start_launch_open(h.shell);
    const CommandResult opened = open(h, other);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ((*opened)["fileName"], "owner-only.pdf");
    const CommandResult with_password = open(h, launched, "");
    ASSERT_TRUE(with_password) << with_password.error();
    h.state().launch_open.take(h.state().documents, launched, std::nullopt);  // the launch open has ended
    EXPECT_EQ(tab_count(h), 3u);
    EXPECT_EQ(lines_with(h, "открыт «text.pdf»"), 2u);
}

// No file to open at start: nothing is opened.
TEST(LaunchOpen, NothingWithoutALaunchFile) {
    const std::string path = fixture("text.pdf").string();
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{"velkora"}, {"velkora", "--compare", path, path}, {"velkora", "-v"}}) {
        Harness h(argv);
        start_launch_open(h.shell);
        EXPECT_FALSE(h.state().launch_open.take(h.state().documents, path, std::nullopt)) << argv.size();
        EXPECT_EQ(tab_count(h), 0u);
    }
}

// The window hears of recognition asked for a document's pages, before it runs: a scan asks for
// it, a text document does not.
TEST(LaunchOpen, RecognitionAskedForScansIsHeard) {
    Harness h;
    std::atomic<int> asked{0};
    h.state().recognition_asked = [&asked] { ++asked; };
    ASSERT_TRUE(open(h, fixture("text.pdf").string()));
    EXPECT_EQ(asked.load(), 0);
    ASSERT_TRUE(open(h, fixture("scan.pdf").string()));
    EXPECT_EQ(asked.load(), 1);
}
