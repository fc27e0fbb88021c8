// velkora-cmd --parallel: 200 interleaved tab switches, saves, page turns, searches and page
// texts on three documents, all dispatched at once. Whatever order they ran in, every answer is
// one that the same command gives run alone on the document it names, and every saved file holds
// the pages of the document its answer names. Under ThreadSanitizer the run must end cleanly too.

#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cmd_session.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

const char* const kFiles[] = {"text.pdf", "russian.pdf", "rotated.pdf"};
const char* const kQueries[] = {"fox", "quick brown", "ёж", "Page"};
constexpr int kLines = 200;

std::string line(const Json& request) { return dump_json(request) + "\n"; }

std::string open_lines() {
    std::string lines;
    for (const char* file : kFiles)
        lines += line(Json{{"cmd", "open_document"}, {"args", {{"path", fixture(file).string()}}}});
    return lines;
}

// A view without what depends on the order of the opens and saves: the id, path, name, revision
// and the version of the header (a save writes its own).
Json order_free(Json view) {
    for (const char* key : {"id", "path", "fileName", "revision", "pdfVersion"}) view.erase(key);
    return view;
}

// The result of an answer line, or the whole line when it failed.
Json result_of(const std::string& text) {
    Json answer = parse_json(text).value();
    return answer.contains("ok") ? answer["ok"] : answer;
}

// What each command answers run alone, by the file it acts on: views by page, page texts by
// page, search results by query.
struct Reference {
    std::map<std::pair<std::string, int>, Json> views, texts;
    std::map<std::pair<std::string, std::string>, Json> searches;
};

Reference alone(const TempDir& dir) {
    std::string lines = open_lines();
    for (int file = 0; file < 3; ++file) {
        lines += line(Json{{"cmd", "activate_document"}, {"args", {{"id", file + 1}}}});
        for (int page = 0; page < 2; ++page) {
            lines += line(Json{{"cmd", "go_to_page"}, {"args", {{"page", page}}}});
            lines += line(Json{{"cmd", "page_text"}, {"args", {{"page", page}}}});
        }
        for (const char* query : kQueries) lines += line(Json{{"cmd", "search"}, {"args", {{"query", query}}}});
    }
    const CmdRun run = run_cmd(dir, CmdInput(lines));
    EXPECT_EQ(run.exit_code, 0);
    const std::vector<std::string>& answers = run.lines;
    Reference reference;
    std::size_t at = 3;
    for (int file = 0; file < 3 && answers.size() == 3 + 3 * 9; ++file) {
        ++at;  // the activation
        for (int page = 0; page < 2; ++page) {
            reference.views[{kFiles[file], page}] = result_of(answers[at++]);
            reference.texts[{kFiles[file], page}] = result_of(answers[at++]);
        }
        for (const char* query : kQueries) reference.searches[{kFiles[file], query}] = result_of(answers[at++]);
    }
    EXPECT_EQ(reference.views.size(), 6u) << run.log;
    return reference;
}

// Lines of a fixed pseudo-random mix; "id" is the line's number.
std::string mixed_lines(const TempDir& dir) {
    std::string lines;
    std::uint32_t seed = 20261217;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < kLines; ++i) {
        Json request{{"id", i}};
        switch (next(5)) {
            case 0:
                request["cmd"] = "activate_document";
                request["args"] = {{"id", next(3) + 1}};
                break;
            case 1:
                request["cmd"] = "save_as";
                request["args"] = {{"path", (dir / fmt::format("saved-{}.pdf", i)).string()}};
                break;
            case 2:
                request["cmd"] = "go_to_page";
                request["args"] = {{"page", next(2)}};
                break;
            case 3:
                request["cmd"] = "search";
                request["args"] = {{"query", kQueries[next(4)]}};
                break;
            default:
                request["cmd"] = "page_text";
                request["args"] = {{"page", next(2)}};
                break;
        }
        lines += line(request);
    }
    return lines;
}

bool is_one_of(const Json& answer, const std::map<std::pair<std::string, std::string>, Json>& by_file,
               const std::string& query) {
    for (const char* file : kFiles)
        if (by_file.at({file, query}) == answer) return true;
    return false;
}

}  // namespace

TEST(VelkoraCmdParallel, EveryAnswerIsOneTheCommandGivesAlone) {
    TempDir dir;
    const Reference reference = alone(dir);
    ASSERT_FALSE(HasFailure());
    const std::string mixed = mixed_lines(dir);
    CmdProcess cmd(dir.path(), {.switches = {"--parallel"}});
    // The three documents open side by side, in any order; then the mix arrives all at once.
    cmd.write(open_lines());
    std::map<std::uint64_t, std::string> file_of_id;
    for (int i = 0; i < 3; ++i) {
        const auto text = cmd.read_line();
        ASSERT_TRUE(text.has_value());
        const Json opened = parse_json(*text).value();
        ASSERT_TRUE(opened.contains("ok")) << *text;
        file_of_id[opened["ok"]["id"].get<std::uint64_t>()] =
            fs::path(opened["ok"]["path"].get<std::string>()).filename();
    }
    ASSERT_EQ(file_of_id.size(), 3u);
    cmd.write(mixed);
    std::vector<std::string> lines;
    ASSERT_EQ(cmd.finish(lines), 0);

    std::map<int, Json> answers;
    for (const std::string& text : lines) {
        const Json answer = parse_json(text).value();
        ASSERT_TRUE(answer.contains("id")) << text;
        answers[answer["id"].get<int>()] = answer;
    }
    ASSERT_EQ(answers.size(), std::size_t(kLines));

    const std::vector<std::string> requests = lines_of(mixed);
    for (int i = 0; i < kLines; ++i) {
        const Json request = parse_json(requests[std::size_t(i)]).value();
        const std::string command = request["cmd"];
        const Json& answer = answers[i];
        SCOPED_TRACE(requests[std::size_t(i)] + " → " + dump_json(answer).substr(0, 160));
        if (answer.contains("err")) {
            // Only a page the active document lacks: rotated.pdf has one page.
            EXPECT_EQ(answer["err"], "Страницы 2 нет");
            EXPECT_TRUE(command == "go_to_page" || command == "page_text");
            continue;
        }
        const Json& ok = answer["ok"];
        if (command == "search") {
            EXPECT_TRUE(is_one_of(ok, reference.searches, request["args"]["query"]));
        } else if (command == "page_text") {
            const int page = request["args"]["page"];
            bool found = false;
            for (const char* file : kFiles)
                found = found || (reference.texts.count({file, page}) && reference.texts.at({file, page}) == ok);
            EXPECT_TRUE(found);
        } else {
            // A view of the document it names, at the page it shows.
            const std::string file = file_of_id.at(ok["id"].get<std::uint64_t>());
            EXPECT_EQ(order_free(ok), order_free(reference.views.at({file, ok["page"].get<int>()})));
            if (command == "save_as") {
                const fs::path saved = request["args"]["path"].get<std::string>();
                EXPECT_EQ(ok["path"], saved.string());
                EXPECT_EQ(run_tool("pdftotext " + quoted(saved) + " -", false).out,
                          run_tool("pdftotext " + quoted(fixture(file)) + " -", false).out);
            }
        }
    }
}
