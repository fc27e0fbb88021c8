#pragma once
// The comparison fixtures (made by tests/fixtures/make_compare_fixtures.py) and helpers that
// open sides and read the tokens of comparable documents.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "velkora-compare/document.hpp"
#include "velkora-compare/text.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-work/compare/document_blocks.hpp"
#include "velkora-work/compare/sides.hpp"

namespace velkora::test_support {

inline std::filesystem::path compare_fixture(const std::string& name) {
    return std::filesystem::path(VELKORA_COMPARE_FIXTURES) / name;
}

// A JSON array of strings from a fixture.
inline std::vector<std::string> fixture_strings(const std::string& name) {
    return Json::parse(read_text(compare_fixture(name))).get<std::vector<std::string>>();
}

// The tokens of a document in diff order.
inline std::vector<const compare::CompareToken*> tokens_of(const compare::CompareDocument& document) {
    std::vector<const compare::CompareToken*> tokens;
    for (const compare::CompareBlock& block : document.blocks)
        for (const compare::CompareLine& line : block.lines)
            for (const compare::CompareToken& token : line.tokens) tokens.push_back(&token);
    return tokens;
}

// The texts (or keys) of the tokens that are, or are not, boilerplate.
inline std::vector<std::string> token_texts(const compare::CompareDocument& document, bool boilerplate = false,
                                            bool keys = false) {
    std::vector<std::string> out;
    for (const compare::CompareToken* token : tokens_of(document))
        if (token->boilerplate == boilerplate) out.push_back(keys ? token->key : token->text);
    return out;
}

// Opens a side and fails the test when it does not open.
inline CompareSide open_side(Harness& h, SourceDto source, std::vector<std::uint64_t>& held,
                             bool ignore_case = false, bool ignore_punct = false) {
    auto side = open_compare_side(h.shell, h.state().work, source, ignore_case, ignore_punct, held);
    EXPECT_TRUE(side) << side.error();
    return side.value_or(CompareSide{});
}

inline CompareSide open_file(Harness& h, const std::filesystem::path& path, bool ignore_case = false,
                             bool ignore_punct = false) {
    std::vector<std::uint64_t> held;
    return open_side(h, FileSource{path.string()}, held, ignore_case, ignore_punct);
}

// The comparable text of the open or hidden document with this id, under the documents lock.
inline DocumentBlocks document_blocks(Harness& h, std::uint64_t id, bool ignore_case = false,
                                      bool ignore_punct = false) {
    auto document = lock_document(h.state().documents, id);
    EXPECT_TRUE(document.has_value());
    if (!document) return {};
    return build_document_blocks(h.state().documents, **document, "side", ignore_case, ignore_punct);
}

inline CommandResult start_comparison(Harness& h, const Json& a, const Json& b, Json options = Json::object()) {
    return h.call("compare_start", {{"a", a}, {"b", b}, {"options", std::move(options)}});
}

// Starts a comparison that must start, waits for its worker and answers its id.
inline std::uint64_t finished(Harness& h, const Json& a, const Json& b, Json options = Json::object()) {
    const CommandResult status = start_comparison(h, a, b, std::move(options));
    EXPECT_TRUE(status) << status.error();
    h.state().work.jobs.wait_all();
    return status ? (*status)["id"].get<std::uint64_t>() : 0;
}

inline Json result_of(Harness& h, std::uint64_t id) {
    const CommandResult result = h.call("compare_result", {{"id", id}});
    EXPECT_TRUE(result) << result.error();
    return result.value_or(Json());
}

// The words of a change span's text; none for a null span.
inline std::vector<std::string> words(const Json& span) {
    std::vector<std::string> out;
    if (span.is_null()) return out;
    const std::string text = span["text"];
    for (const std::string_view word : compare::split_at_white_space(text)) out.emplace_back(word);
    return out;
}

// Each change as {"kind", "a": words, "b": words}, the form of edits.json, sorted: the fixture
// lists its edits in the order it made them. The cell bars of Markdown tables are left out.
inline std::vector<std::string> sorted_edits(const Json& changes) {
    const auto text_words = [](const Json& span) {
        std::vector<std::string> out = span.is_array() ? span.get<std::vector<std::string>>() : words(span);
        std::erase(out, "|");
        return out;
    };
    std::vector<std::string> out;
    for (const Json& change : changes)
        out.push_back(Json({{"kind", change["kind"]}, {"a", text_words(change["a"])}, {"b", text_words(change["b"])}}).dump());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace velkora::test_support
