// Comparison jobs and their commands over the contract fixtures: the edits that the fixture
// script made (edits.json) come back from every pair of formats; diff -U0 of LibreOffice's text
// and CSV exports is the outside check of where they lie.

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <system_error>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-compare/report.hpp"
#include "velkora-compare/text.hpp"
#include "velkora-test-support/run_tool.hpp"
#include "velkora-work/compare/ai_context.hpp"
#include "velkora-app/commands/compare.hpp"

#include "cmd_session.hpp"
#include "compare_fixtures.hpp"
#include "document_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// The path is made absolute from the fixture folder. A side of this kind needs no open tab, while
// a document side names the id of a document that is already open.
Json file_source(const std::string& name) { return {{"kind", "file"}, {"path", compare_fixture(name).string()}}; }
Json document_source(std::uint64_t id) { return {{"kind", "document"}, {"id", id}}; }

// The "stage" objects of the comparison's events, in order.
std::vector<Json> stages(Harness& h, std::uint64_t id) {
    // One harness may run several comparisons, and the shell keeps the events of all of them, so
    // the id in the payload picks out those of one.
    std::vector<Json> out;
    for (const FakeShell::Event& event : h.shell.events())
        if (event.name == "compare-progress" && event.payload["id"] == id) out.push_back(event.payload["stage"]);
    return out;
}

// Fields such as side, done and total are dropped, and repeated stages stay repeated: a wait over
// two pages gives waitingOcr twice.
std::vector<std::string> stage_names(Harness& h, std::uint64_t id) {
    std::vector<std::string> out;
    for (const Json& stage : stages(h, id)) out.push_back(stage["stage"].get<std::string>());
    return out;
}

bool log_has(Harness& h, const std::string& text) {
    for (const std::string& line : h.log_lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The hunks of diff -U0 that hold a line with text, as the ranges of non-blank line numbers
// (from 0) that they cover on each side; a line is blank when `blank` says so.
struct Hunk {
    // Each range is half-open, from inclusive and to exclusive. An insertion has old_from equal to
    // old_to, since it covers no old line, and a deletion has the same on the new side.
    std::size_t old_from, old_to, new_from, new_to;
};

// Each file is first indexed by how many non-blank lines precede a given line. The hunk headers of
// diff are then translated through these indexes, so the ranges count lines as the comparison does
// and not as diff does. Hunks that change blank lines alone are dropped.
std::vector<Hunk> content_hunks(const std::string& old_file, const std::string& new_file,
                                const std::function<bool(const std::string&)>& blank) {
    const auto index_lines = [&](const std::string& path) {
        std::vector<std::size_t> non_blank_before;  // per 1-based line: non-blank lines before it
        std::size_t count = 0;
        // Entry 0 is a filler, so that diff's line numbers, which start at 1, index the vector
        // directly. The lines "x", "" and "y" give {0, 0, 1, 1, 2}.
        non_blank_before.push_back(0);
        for (const std::string& line : lines_of(read_text(path))) {
            non_blank_before.push_back(count);
            count += !blank(line);
        }
        // One entry past the last line, read when a hunk reaches the end of the file, as its
        // exclusive end is index.at(first + count).
        non_blank_before.push_back(count);
        return non_blank_before;
    };
    const auto old_index = index_lines(old_file), new_index = index_lines(new_file);
    // diff exits with 1 when the files differ, which is the expected case here, so the result is
    // taken from its output.
    const auto run = velkora::testing::run_tool({"diff", "-U0", old_file, new_file});
    std::vector<Hunk> hunks;
    // diff leaves a count out when it is 1, hence the optional groups: "@@ -5 +5,2 @@" means one
    // old line at 5 and two new lines from 5.
    const std::regex header(R"(@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@)");
    bool has_text = false;
    for (const std::string& line : lines_of(run.output)) {
        std::smatch m;
        if (std::regex_search(line, m, header)) {
            // Whether a hunk holds text is known once its lines have been read, so the previous
            // hunk is judged when the next header arrives.
            if (!hunks.empty() && !has_text) hunks.pop_back();
            has_text = false;
            const std::size_t s = std::stoul(m[1]), c = m[2].matched ? std::stoul(m[2]) : 1;
            const std::size_t t = std::stoul(m[3]), d = m[4].matched ? std::stoul(m[4]) : 1;
            const auto range = [](const std::vector<std::size_t>& index, std::size_t first, std::size_t count) {
                // For a count of 0 diff names the line before the gap, so the position lies after
                // that line, hence first + 1. With the index {0, 0, 1, 1, 2}, "2,0" gives the
                // empty range 1 to 1, and "1,2" gives 0 to 1. An insertion at the very top, "0,0",
                // reads entry 1, which is 0.
                const std::size_t from = count == 0 ? index.at(first + 1) : index.at(first);
                return std::pair{from, count == 0 ? from : index.at(first + count)};
            };
            const auto [of, ot] = range(old_index, s, c);
            const auto [nf, nt] = range(new_index, t, d);
            hunks.push_back({of, ot, nf, nt});
        } else if ((line.starts_with("-") || line.starts_with("+")) && !line.starts_with("---") &&
                   !line.starts_with("+++")) {
            // The sign is cut off before the test, as with it a blank line would look like text.
            // One line with text is enough to keep the hunk.
            has_text = has_text || !blank(line.substr(1));
        }
    }
    // The last hunk has no header after it, so it is judged here.
    if (!hunks.empty() && !has_text) hunks.pop_back();
    return hunks;
}

// White space is what the comparison's own text functions take it to be, so the line numbers
// counted here can be set against those in the changes.
bool blank_text_line(const std::string& line) { return compare::trim_white_space(line).empty(); }

}  // namespace

TEST(CompareJobs, EveryPairOfFormatsGivesExactlyTheEditsOfTheFixture) {
    const Json edits = Json::parse(read_text(compare_fixture("edits.json")));
    // The mixed pair v1.pdf and v2.docx shows that the edits do not depend on both sides having
    // one format, and v1-cp1251.txt brings in a side in another encoding.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"v1.docx", "v2.docx"}, {"v1.pdf", "v2.pdf"},  {"v1-cp1251.txt", "v2.txt"},
        {"v1.md", "v2.md"},     {"v1.pdf", "v2.docx"},
    };
    Harness h;
    for (const auto& [a, b] : pairs) {
        const CommandResult status = start_comparison(h, file_source(a), file_source(b));
        ASSERT_TRUE(status) << status.error();
        // The answer to the start is a snapshot with the stage "opening" and no summary. That
        // stage is not sent as an event, so the list of events below begins with "extracting".
        EXPECT_EQ((*status)["stage"], Json({{"stage", "opening"}})) << a;
        EXPECT_TRUE((*status)["summary"].is_null());
        const std::uint64_t id = (*status)["id"];
        h.state().work.jobs.wait_all();
        EXPECT_EQ(stage_names(h, id), (std::vector<std::string>{"extracting", "diffing", "done"})) << a;
        const Json result = result_of(h, id);
        // The same function brings both forms to one: in edits.json a side is an array of words,
        // in the result it is a span with text. Sorting makes the order of the edits irrelevant,
        // but a duplicated or missing edit still shows.
        EXPECT_EQ(sorted_edits(result["changes"]), sorted_edits(edits)) << a << " ↔ " << b;
        EXPECT_FALSE(result["summary"]["identical"].get<bool>());
        EXPECT_TRUE(log_has(h, fmt::format("сравнение #{}: «{}» (", id, a))) << a;
    }
}

TEST(CompareJobs, HunksOfDiffOnTheTextExportHoldOneChangeEach) {
    Harness h;
    const std::uint64_t id = finished(h, file_source("v1.txt"), file_source("v2.txt"));
    const Json changes = result_of(h, id)["changes"];
    const auto hunks = content_hunks(compare_fixture("v1.txt"), compare_fixture("v2.txt"), blank_text_line);
    // Both lists run in document order, so change i is checked against hunk i. The sizes must be
    // equal first, or the loop would index past the shorter list.
    ASSERT_EQ(hunks.size(), changes.size());
    for (std::size_t i = 0; i < hunks.size(); ++i) {
        const Json& change = changes[i];
        // A pure insertion has a null span on side a, so it is located by its line in the new
        // file. Deletions and replacements are located in the old one.
        if (!change["a"].is_null()) {
            const std::size_t line = change["a"]["first"]["line"];
            EXPECT_GE(line, hunks[i].old_from) << i;
            EXPECT_LT(line, hunks[i].old_to) << i;
        } else {
            const std::size_t line = change["b"]["first"]["line"];
            EXPECT_GE(line, hunks[i].new_from) << i;
            EXPECT_LT(line, hunks[i].new_to) << i;
        }
    }
}

TEST(CompareJobs, WorkbookChangesAreTheHunksOfDiffOnTheCsvExport) {
    Harness h;
    const std::uint64_t id = finished(h, file_source("book-v1.xlsx"), file_source("book-v2.xlsx"));
    const Json result = result_of(h, id);
    // An empty row of the sheet is exported as bare commas, perhaps with a carriage return before
    // the line end: ",,\r" counts as blank, while "0,," does not.
    const auto blank_row = [](const std::string& line) { return line.find_first_not_of(", \r") == std::string::npos; };
    const auto hunks = content_hunks(compare_fixture("book-v1.csv"), compare_fixture("book-v2.csv"), blank_row);
    // The size of the result is set against diff alone here, and the full list of changes is
    // printed when the two disagree.
    EXPECT_EQ(result["changes"].size(), hunks.size()) << result["changes"].dump(1);
    ASSERT_FALSE(result["changes"].empty());
    EXPECT_EQ(words(result["changes"][0]["a"]).front(), "2.5");
    // The deleted row is one equal token away from the changed cell: one change.
    EXPECT_EQ(words(result["changes"][0]["b"]), (std::vector<std::string>{"3.5", "0.1"}));
}

TEST(CompareJobs, OneFileAgainstItself) {
    Harness h;
    const CommandResult status = start_comparison(h, file_source("v1.pdf"), file_source("v1.pdf"));
    ASSERT_TRUE(status) << status.error();
    // Two file sides of one PDF are opened as two documents, so the comparison goes ahead.
    // Documents and comparisons take their ids from one sequence: side a gets 1, side b gets 2 and
    // the comparison gets 3.
    EXPECT_EQ((*status)["a"]["docId"], 1);
    EXPECT_EQ((*status)["b"]["docId"], 2);
    EXPECT_EQ((*status)["id"], 3);
    h.state().work.jobs.wait_all();
    const Json result = result_of(h, 3);
    EXPECT_TRUE(result["summary"]["identical"].get<bool>());
    EXPECT_TRUE(result["changes"].empty());
    EXPECT_EQ(result["summary"]["similarity"], 1.0);

    // The same tab twice is refused; nothing more is registered.
    const CommandResult opened = h.call("open_document", {{"path", compare_fixture("v1.pdf").string()}});
    ASSERT_TRUE(opened) << opened.error();
    const std::uint64_t tab = (*opened)["id"];
    // Unlike two file sides with the same PDF path, two document sides with one id are a single
    // document, and the start is refused before a comparison is registered.
    const CommandResult same = start_comparison(h, document_source(tab), document_source(tab));
    ASSERT_FALSE(same);
    EXPECT_EQ(same.error(), "Это один и тот же файл");
    // The one entry is the finished comparison from the first half of the test.
    EXPECT_EQ(h.state().work.comparisons.lock()->size(), 1U);
    // The same text file twice too.
    EXPECT_EQ(start_comparison(h, file_source("v1.txt"), file_source("v1.txt")).error(), "Это один и тот же файл");
}

TEST(CompareJobs, ScannedSideWithoutARecognitionEngineIsRefused) {
    Harness h;
    // The harness starts with a reason why recognition is unavailable. The test needs one, because
    // the refusal must quote it.
    const std::optional<std::string> reason = h.state().documents.ocr_error.get();
    ASSERT_TRUE(reason);
    // Each order is tried, since the scan must be noticed on side b as well as on side a.
    for (const bool scanned_a : {true, false}) {
        const Json scan = file_source("image-only.pdf"), text = file_source("v1.txt");
        const CommandResult status = start_comparison(h, scanned_a ? scan : text, scanned_a ? text : scan);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error(), "Сравнить скан нельзя: распознавание недоступно (" + *reason + ")");
    }
    // A refused start leaves nothing behind: no comparison is registered, and no document opened
    // for a side stays among the hidden ones.
    EXPECT_TRUE(h.state().work.comparisons.lock()->empty());
    EXPECT_TRUE(h.state().documents.open_documents.lock()->hidden.empty());

    // With no reason recorded and still no engine, the refusal falls back to the words that the
    // models are not loaded.
    h.state().documents.ocr_error = std::nullopt;
    EXPECT_EQ(start_comparison(h, file_source("image-only.pdf"), file_source("v1.txt")).error(),
              "Сравнить скан нельзя: распознавание недоступно (модели не загружены)");
}

namespace {

// A recognition the test drives: the tab's state runs, and every pause of the worker waits until
// the test lets it go, after the test's step for that pause.
struct DrivenRecognition {
    // Guards the three fields below, which the worker and the test's thread both use. One
    // condition variable serves both directions, so each change notifies all waiters and each
    // waiter checks its own condition.
    std::mutex lock;
    std::condition_variable changed;
    std::size_t pauses = 0;   // pauses the worker has begun
    std::size_t allowed = 0;  // pauses the worker may end
    bool open = false;        // every pause ends at once

    void install(AppState& state) {
        // The hook replaces the worker's sleep and keeps a pointer to this object, so the object
        // must outlive the worker. The requested duration is ignored.
        state.work.compare_timings.sleep = [this](std::chrono::milliseconds) {
            std::unique_lock guard(lock);
            // The pause is counted before the wait, which is what wakes wait_for_pause. With
            // pauses at 2 and allowed at 1 the worker stays here until the next release.
            ++pauses;
            changed.notify_all();
            changed.wait(guard, [this] { return open || allowed >= pauses; });
        };
    }
    // Returns once the worker has begun its n-th pause, counted from 1. Unless that pause is
    // already allowed, the worker then stands still and the test can change the state it will look
    // at next.
    void wait_for_pause(std::size_t n) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return pauses >= n; });
    }
    void release() {
        std::lock_guard guard(lock);
        // Permits add up: a release given before the pause begins is kept, and that pause then
        // ends at once.
        ++allowed;
        changed.notify_all();
    }
    void release_all() {
        std::lock_guard guard(lock);
        // Nothing sets this back, so later pauses do not block either, however many the worker
        // still makes.
        open = true;
        changed.notify_all();
    }
};

// Declared after the Harness: however the test ends, the worker is let go before the Harness
// cancels and awaits it (the recognition, declared before the Harness, outlives the worker).
struct ReleaseAtEnd {
    DrivenRecognition& driven;
    ~ReleaseAtEnd() { driven.release_all(); }
};

// An open scan whose recognition is running, with an engine loaded; answers its id.
std::uint64_t running_scan(Harness& h) {
    const CommandResult opened = h.call("open_document", {{"path", compare_fixture("image-only.pdf").string()}});
    EXPECT_TRUE(opened) << opened.error();
    // An engine from now on, so that the scan can be compared; its run is played by the test.
    h.state().work.ocr_engine = std::make_shared<const OcrEngine>();
    const std::uint64_t id = opened ? (*opened)["id"].get<std::uint64_t>() : 0;
    // The document is locked first and its recognition second, the same order as in finish_page.
    // Both locks end with the function, so the worker can read the state afterwards.
    auto document = lock_document(h.state().documents, id);
    EXPECT_TRUE(document) << document.error();
    auto recognition = (*document)->recognition->lock();
    // The generation is made equal to the document's own, so that the played run belongs to the
    // document as it now stands.
    recognition->generation = (*document)->recognition_generation;
    // No recognition thread stands behind this flag. It stays set until finish_page is called with
    // last true, and a test that never makes that call has a recognition without end.
    recognition->running = true;
    return id;
}

void finish_page(Harness& h, std::uint64_t id, bool last) {
    auto document = lock_document(h.state().documents, id);
    ASSERT_TRUE(document) << document.error();
    auto recognition = (*document)->recognition->lock();
    // The current size serves as the next page number, so the calls finish pages 0, 1, 2 and so
    // on. The word list is empty, which the comparison counts as a failed page.
    recognition->finished_pages.emplace(recognition->finished_pages.size(), std::vector<RecognizedWord>{});
    recognition->running = !last;
}

}  // namespace

TEST(CompareJobs, WaitingForRecognitionReportsRisingCounts) {
    DrivenRecognition driven;
    Harness h;
    driven.install(h.state());
    const ReleaseAtEnd release_at_end{driven};
    const std::uint64_t scan = running_scan(h);
    const std::uint64_t pages = (*lock_document(h.state().documents, scan))->scan_pages.size();
    // With a single page the count would be reported as 0 and never be seen to rise.
    ASSERT_GE(pages, 2U);
    const CommandResult status = start_comparison(h, document_source(scan), file_source("v1.txt"));
    ASSERT_TRUE(status) << status.error();
    const std::uint64_t id = (*status)["id"];
    for (std::uint64_t page = 0; page < pages; ++page) {
        // Pause page + 1 begins after the worker has reported `page` finished pages. Finishing the
        // next page before the release makes each look find exactly one page more; releasing first
        // would let the worker look too early and repeat a count.
        driven.wait_for_pause(page + 1);
        finish_page(h, scan, page + 1 == pages);
        driven.release();
    }
    h.state().work.jobs.wait_all();
    const std::vector<Json> seen = stages(h, id);
    // One waitingOcr event for each page, then extracting, diffing and done: a scan of 2 pages
    // gives 5 events. The counts run from 0 to pages - 1, as the last page ends the wait without a
    // waiting event of its own.
    ASSERT_EQ(seen.size(), pages + 3);
    for (std::uint64_t page = 0; page < pages; ++page)
        EXPECT_EQ(seen[page], Json({{"stage", "waitingOcr"}, {"side", "a"}, {"done", page}, {"total", pages}}));
    EXPECT_EQ(stage_names(h, id).back(), "done");
    const Json done = *h.call("compare_status", {{"id", id}});
    EXPECT_EQ(done["a"]["ocrDone"], pages);
    EXPECT_EQ(done["a"]["ocrFailed"], pages);  // the driven pages hold no words
    // Recognised pages without words leave side a empty, yet the comparison still ends as done and
    // marks that side instead of failing.
    EXPECT_TRUE(done["emptyA"].get<bool>());
    EXPECT_FALSE(done["emptyB"].get<bool>());
}

TEST(CompareJobs, CancelWhileWaitingShowsCancelledAtOnceThenOneEvent) {
    DrivenRecognition driven;
    Harness h;
    driven.install(h.state());
    const ReleaseAtEnd release_at_end{driven};
    const std::uint64_t scan = running_scan(h);
    const CommandResult status = start_comparison(h, file_source("v1.txt"), document_source(scan));
    ASSERT_TRUE(status) << status.error();
    const std::uint64_t id = (*status)["id"];
    driven.wait_for_pause(1);
    // The worker stands in its first pause, so the number of events cannot change between this
    // count and the cancel.
    const std::size_t events_before = stages(h, id).size();
    EXPECT_EQ(h.call("compare_cancel", {{"id", id}}), CommandResult(Json(nullptr)));
    // The status is read while the worker is still held, so the cancel itself must have set the
    // stage. The event is counted after the release, when the worker has ended.
    EXPECT_EQ((*h.call("compare_status", {{"id", id}}))["stage"], Json({{"stage", "cancelled"}}));
    driven.release();
    h.state().work.jobs.wait_all();
    const std::vector<Json> seen = stages(h, id);
    ASSERT_EQ(seen.size(), events_before + 1);
    EXPECT_EQ(seen.back(), Json({{"stage", "cancelled"}}));
    EXPECT_TRUE(log_has(h, fmt::format("сравнение #{}: Отменено", id)));
    // A cancelled comparison has no result and gives the same error as one that is still running.
    EXPECT_EQ(h.call("compare_result", {{"id", id}}).error(), "Сравнение ещё не готово");
}

TEST(CompareJobs, RecognitionThatNeverEndsGivesUpAfterTheSideLimit) {
    Harness h;
    // The clock moves 301 s at every look, so the third look is past 600 s.
    auto now = std::make_shared<CompareTimings::Clock::time_point>();
    h.state().work.compare_timings.now = [now] { return *now += std::chrono::seconds(301); };
    // The pauses return at once, so the ten minutes pass on the false clock alone.
    h.state().work.compare_timings.sleep = [](std::chrono::milliseconds) {};
    const std::uint64_t scan = running_scan(h);
    const std::uint64_t id = finished(h, file_source("v1.txt"), document_source(scan));
    EXPECT_EQ(stages(h, id).back(), Json({{"stage", "failed"}, {"error", "Распознавание не завершилось за 10 минут"}}));
}

TEST(CompareJobs, APastDeadlineStillEndsDoneWithACoarseResult) {
    Harness h;
    // A limit of zero has run out by the time the diff begins. It makes the result coarser but is
    // not a failure, so the last stage is still "done".
    h.state().work.compare_timings.diff_deadline = std::chrono::nanoseconds(0);
    const std::uint64_t id = finished(h, file_source("v1.docx"), file_source("v2.docx"));
    EXPECT_EQ(stage_names(h, id).back(), "done");
    const Json result = result_of(h, id);
    ASSERT_EQ(result["changes"].size(), 1U);  // everything between the first and last edit
    EXPECT_EQ(result["changes"][0]["kind"], "replace");
}

TEST(CompareJobs, ARefusedWorkerThreadFailsTheJob) {
    Harness h;
    // The factory throws what std::thread throws when the system has no thread to give. The start
    // has registered the comparison by then, so it answers normally and the failure shows in the
    // stage.
    h.state().work.jobs.set_thread_factory([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    const CommandResult status = start_comparison(h, file_source("v1.txt"), file_source("v2.txt"));
    ASSERT_TRUE(status) << status.error();
    const std::uint64_t id = (*status)["id"];
    // The event is there without wait_all, because no worker exists and the failure is reported
    // within the call that started the job.
    EXPECT_EQ(stages(h, id), std::vector<Json>{Json({{"stage", "failed"}, {"error", "внутренняя ошибка сравнения"}})});
    EXPECT_EQ((*h.call("compare_status", {{"id", id}}))["stage"]["stage"], "failed");
}

TEST(CompareCommands, ErrorTexts) {
    DrivenRecognition driven;
    Harness h;
    driven.install(h.state());
    const ReleaseAtEnd release_at_end{driven};
    const std::uint64_t scan = running_scan(h);
    const std::uint64_t running = (*start_comparison(h, document_source(scan), file_source("v1.txt")))["id"];
    // The worker is held in its first pause, so the comparison `running` stays unfinished, with no
    // text extracted, through all the cases below.
    driven.wait_for_pause(1);
    const auto invalid = [](const char* command, const char* reason) {
        return fmt::format("invalid args `id` for command `{}`: {}", command, reason);
    };
    struct Case {
        const char* command;
        Json args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"compare_status", {{"id", 999}}, "Такого сравнения нет"},
        {"compare_result", {{"id", 999}}, "Такого сравнения нет"},
        {"compare_text", {{"id", 999}, {"side", "a"}}, "Такого сравнения нет"},
        {"compare_cancel", {{"id", 999}}, "Такого сравнения нет"},
        {"compare_export", {{"id", 999}, {"path", "/tmp/x.md"}, {"format", "md"}}, "Такого сравнения нет"},
        {"compare_result", {{"id", running}}, "Сравнение ещё не готово"},
        {"compare_export", {{"id", running}, {"path", "/tmp/x.md"}, {"format", "md"}}, "Сравнение ещё не готово"},
        {"compare_text", {{"id", running}, {"side", "a"}}, "Текст ещё не извлечён"},
        {"compare_status", {{"id", -1}}, invalid("compare_status", "invalid value: integer `-1`, expected u64")},
        {"compare_cancel",
         {{"id", 1.5}},
         invalid("compare_cancel", "invalid type: floating point `1.5`, expected u64")},
        {"compare_result", {{"id", "1"}}, invalid("compare_result", "invalid type: string \"1\", expected u64")},
        {"compare_start",
         {{"a", {{"kind", "disk"}}}, {"b", file_source("v1.txt")}, {"options", Json::object()}},
         "invalid args `a` for command `compare_start`: unknown variant `disk`, expected `document` or `file`"},
        {"compare_start",
         {{"a", file_source("v1.txt")}, {"b", file_source("v2.txt")}, {"options", {{"ignoreCase", 1}}}},
         "invalid args `options` for command `compare_start`: invalid type: integer `1`, expected a boolean"},
        {"compare_start",
         {{"a", file_source("нет.txt")}, {"b", file_source("v2.txt")}, {"options", Json::object()}},
         "Файл не найден: " + compare_fixture("нет.txt").string()},
    };
    for (const Case& c : cases) {
        const CommandResult answer = h.call(c.command, c.args);
        // A command that unexpectedly succeeds has no error to read, so it is given a marker text
        // that matches none of the expected ones.
        EXPECT_EQ(answer ? std::string("(answered)") : answer.error().text(), c.error)
            << c.command << " " << c.args.dump();
    }
    // An id that never named a comparison is refused; closing a closed one answers null again.
    EXPECT_EQ(h.call("compare_close", {{"id", 999}}).error().text(), "Такого сравнения нет");
}

TEST(CompareCommands, TextsResultsAndExports) {
    Harness h;
    const std::uint64_t id = finished(h, file_source("v1.docx"), file_source("v2.txt"));
    const auto text_name = [&](const std::string& side) {
        const CommandResult text = h.call("compare_text", {{"id", id}, {"side", side}});
        EXPECT_TRUE(text) << text.error();
        return text ? (*text)["name"].get<std::string>() : "";
    };
    EXPECT_EQ(text_name("a"), "v1.docx");
    // The side is matched exactly: "a" gives the first text, and the other values tried here, the
    // capital "A" and the empty string among them, give the second.
    for (const char* side : {"b", "B", "A", ""}) EXPECT_EQ(text_name(side), "v2.txt") << side;

    TempDir dir;
    const std::string md = (dir / "отчёт.md").string();
    // A successful export answers the path it was given.
    EXPECT_EQ(h.call("compare_export", {{"id", id}, {"path", md}, {"format", "md"}}), CommandResult(Json(md)));
    EXPECT_TRUE(read_text(md).starts_with("# Сравнение документов\n\n- Было: v1.docx\n- Стало: v2.txt\n"));
    EXPECT_NE(read_text(md).find("- Стало: **пятнадцати**"), std::string::npos);
    EXPECT_TRUE(log_has(h, fmt::format("сравнение #{}: отчёт md записан", id)));

    // Format names are matched exactly too, so neither the capitals of "PDF" nor the long name
    // "markdown" is accepted.
    for (const char* format : {"PDF", "markdown"}) {
        const CommandResult refused = h.call("compare_export",
                                             {{"id", id}, {"path", (dir / "x").string()}, {"format", format}});
        EXPECT_EQ(refused.error(), fmt::format("Формат отчёта «{}» не поддерживается", format));
    }
    EXPECT_EQ(h.call("compare_export", {{"id", id}, {"path", (dir / "x.pdf").string()}, {"format", "pdf"}}).error(),
              "Без набора шрифтов PDF-отчёт недоступен; отчёт в Markdown есть всегда");
    // The format and the fonts are checked before the target is created, so a refused export
    // leaves no file.
    EXPECT_FALSE(fs::exists(dir / "x") || fs::exists(dir / "x.pdf"));

    // A finished comparison stays done when cancelled.
    EXPECT_EQ(h.call("compare_cancel", {{"id", id}}), CommandResult(Json(nullptr)));
    EXPECT_EQ((*h.call("compare_status", {{"id", id}}))["stage"], Json({{"stage", "done"}}));
}

TEST(CompareCommands, ClosingReleasesHeldDocumentsOnlyWhenNoComparisonNeedsThem) {
    Harness h;
    const CommandResult opened = h.call("open_document", {{"path", compare_fixture("v1.pdf").string()}});
    ASSERT_TRUE(opened) << opened.error();
    const std::uint64_t tab = (*opened)["id"];
    const std::uint64_t first = finished(h, document_source(tab), file_source("v2.txt"));
    const std::uint64_t second = finished(h, document_source(tab), file_source("v1.txt"));
    // Both comparisons still use the tab's document, so closing the tab moves it to the hidden
    // documents instead of freeing it, and their status shows the side as closed.
    ASSERT_TRUE(h.call("close_document", {{"id", tab}}));
    EXPECT_TRUE((*h.call("compare_status", {{"id", first}}))["a"]["closed"].get<bool>());
    const auto hidden = [&] { return h.state().documents.open_documents.lock()->hidden.size(); };
    EXPECT_EQ(hidden(), 1U);
    EXPECT_EQ(h.call("compare_close", {{"id", first}}), CommandResult(Json(nullptr)));
    // The second comparison still needs the document, so closing the first must not release it.
    EXPECT_EQ(hidden(), 1U);
    EXPECT_EQ(h.call("compare_close", {{"id", first}}), CommandResult(Json(nullptr)));
    EXPECT_EQ(h.call("compare_close", {{"id", second}}), CommandResult(Json(nullptr)));
    // With the last comparison that used it closed, the document is released.
    EXPECT_EQ(hidden(), 0U);
    EXPECT_EQ(h.call("compare_status", {{"id", first}}).error(), "Такого сравнения нет");
    std::size_t closed_lines = 0;
    for (const std::string& line : h.log_lines())
        closed_lines += line.ends_with(fmt::format("сравнение #{}: закрыто", first));
    // The first comparison was closed twice and both calls answered null, but the repeated call
    // did nothing and so wrote no second line.
    EXPECT_EQ(closed_lines, 1U);
}

TEST(CompareThroughVelkoraCmd, StartAnswersOpeningAndTheEventsFollowToDone) {
    TempDir dir;
    // The paths in the command are relative and are found because the process runs in the fixture
    // folder.
    const CmdRun run = run_cmd(
        dir,
        CmdInput(
            R"({"cmd":"compare_start","args":{"a":{"kind":"file","path":"v1.docx"},"b":{"kind":"file","path":"v2.docx"},"options":{}}})"
            "\n"),
        {.folder = VELKORA_COMPARE_FIXTURES});
    EXPECT_EQ(run.exit_code, 0);
    std::optional<Json> answer;
    std::vector<std::string> events;
    for (const std::string& line : run.lines) {
        const Json json = Json::parse(line);
        // Answers and events share one output. A line with "ok" is the answer to the command, and
        // the others are told apart by their event name.
        if (json.contains("ok")) answer = json["ok"];
        else if (json["event"] == "compare-progress") events.push_back(json["payload"]["stage"]["stage"]);
    }
    ASSERT_TRUE(answer) << run.log;
    EXPECT_EQ((*answer)["stage"], Json({{"stage", "opening"}}));
    EXPECT_EQ((*answer)["a"]["name"], "v1.docx");
    // The input ends right after the one command, yet the process goes on until the comparison is
    // done before it exits.
    EXPECT_EQ(events, (std::vector<std::string>{"extracting", "diffing", "done"}));
}

TEST(CompareCommands, TheAssistantsContextWaitsForTheResult) {
    Harness h;
    EXPECT_EQ(compare_context_for_ai(h.state().work, 42).error(), "Такого сравнения нет");
    std::function<void()> parked;  // the worker, run by the test once it has looked
    // The body is stored and an empty std::thread is returned, so the job counts as started while
    // none of its work is done.
    h.state().work.jobs.set_thread_factory([&parked](std::function<void()> body) {
        parked = std::move(body);
        return std::thread();
    });
    const std::uint64_t waiting = (*start_comparison(h, file_source("v1.txt"), file_source("v2.txt")))["id"];
    EXPECT_EQ(compare_context_for_ai(h.state().work, waiting).error(), "Сравнение ещё не готово");
    // Runs the whole job on the test's own thread, so the first comparison has ended when this
    // returns.
    parked();
    // Real threads must be back before the next start. Otherwise its body would be parked as well
    // and `finished` would wait for a job that nobody runs. The factory also refers to a local
    // that is destroyed before the harness.
    h.state().work.jobs.set_thread_factory(nullptr);
    const std::uint64_t id = finished(h, file_source("v1.txt"), file_source("v2.txt"));
    auto context = compare_context_for_ai(h.state().work, id);
    ASSERT_TRUE(context) << context.error();
    EXPECT_TRUE(context->document_key.starts_with("compare:")) << context->document_key;
    EXPECT_NE(context->title.find(" ↔ "), std::string::npos) << context->title;
    EXPECT_FALSE(context->document_a.blocks.empty());
    EXPECT_FALSE(context->document_b.blocks.empty());
    EXPECT_FALSE(context->result.changes.empty());
}
