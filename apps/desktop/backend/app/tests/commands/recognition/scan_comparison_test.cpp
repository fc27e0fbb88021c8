// A scan compared with its digital original (work/tests/fixtures/make_compare_scan_fixtures.py): the
// second version of a three-page contract printed by LibreOffice, drawn at 300 dpi by pdftoppm
// with a slight skew, grain and specks, read by the default Cyrillic recogniser. The five
// recorded edits must be found and be the only changes not classed as recognition noise.

#include <gtest/gtest.h>

#include "velkora-compare/text.hpp"

#include "recognition_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

fs::path scan_fixture(const std::string& name) { return fs::path(VELKORA_COMPARE_SCAN_FIXTURES) / name; }

// The comparison keys of a list of words or of a change span's words, case and punctuation left
// aside; none for a null span.
std::vector<std::string> keys_of(const Json& words_or_span) {
    std::vector<std::string> words;
    if (words_or_span.is_array()) words = words_or_span.get<std::vector<std::string>>();
    const std::string text = words_or_span.is_object() ? words_or_span["text"].get<std::string>() : "";
    for (const std::string_view word : compare::split_at_white_space(text)) words.emplace_back(word);
    std::vector<std::string> out;
    for (const std::string& word : words) out.push_back(compare::token_key(word, true, true));
    return out;
}

bool holds(const std::vector<std::string>& words, const std::vector<std::string>& part) {
    return std::search(words.begin(), words.end(), part.begin(), part.end()) != words.end();
}

// The change holds the edit: its words on each side hold the edit's words.
bool holds_edit(const Json& change, const Json& edit) {
    const auto a = keys_of(edit["a"]), b = keys_of(edit["b"]);
    return holds(keys_of(change["a"]), a) && holds(keys_of(change["b"]), b) && (!a.empty() || !b.empty());
}

}  // namespace

TEST(ScanComparison, TheRecordedEditsAreTheOnlyChangesNotClassedAsRecognitionNoise) {
    const Json edits = Json::parse(read_text(scan_fixture("edits.json")));
    TempDir dir;
    const Json start = command("compare_start",
                               {{"a", {{"kind", "file"}, {"path", scan_fixture("digital.pdf").string()}}},
                                {"b", {{"kind", "file"}, {"path", scan_fixture("scan.pdf").string()}}},
                                {"options", Json::object()}});
    // The comparison's id follows the ids the documents of its sides took: asked for the first few.
    std::vector<Json> lines = {start, wait_for_jobs()};
    for (int id = 1; id <= 4; ++id) lines.push_back(command("compare_result", {{"id", id}}));
    const CmdRun run = run_recognition(dir, lines, default_models());
    ASSERT_EQ(run.answers.size(), lines.size()) << run.log;
    const std::uint64_t id = run.answers[0]["ok"]["id"];
    ASSERT_GE(id, 1u);
    ASSERT_LE(id, 4u);
    const Json& result = run.answers[1 + id]["ok"];
    ASSERT_TRUE(result.is_object()) << dump_json(run.answers[1 + id]);

    std::string listed;
    std::size_t unclassed = 0;
    for (const Json& change : result["changes"]) {
        listed += dump_json(change["a"].is_null() ? Json() : change["a"]["text"]) + " → " +
                  dump_json(change["b"].is_null() ? Json() : change["b"]["text"]) +
                  (change["ocrDoubt"].get<bool>() ? " (распознавание)\n" : "\n");
        if (change["ocrDoubt"].get<bool>()) continue;
        ++unclassed;
        const bool an_edit = std::any_of(edits.begin(), edits.end(),
                                         [&](const Json& edit) { return holds_edit(change, edit); });
        EXPECT_TRUE(an_edit) << "not an edit: " << dump_json(change);
    }
    EXPECT_EQ(unclassed, edits.size()) << listed;
    for (const Json& edit : edits) {
        const bool found = std::any_of(result["changes"].begin(), result["changes"].end(), [&](const Json& change) {
            return !change["ocrDoubt"].get<bool>() && holds_edit(change, edit);
        });
        EXPECT_TRUE(found) << "missed: " << dump_json(edit) << "\n" << listed;
    }
    EXPECT_EQ(result["summary"]["doubtful"].get<std::size_t>() + unclassed, result["changes"].size());
}
