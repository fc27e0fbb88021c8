#pragma once
// The comparison helpers of the application's tests: the sides' helpers (compare_sides.hpp) over
// the application's harness, and comparisons started, awaited and read through the dispatcher.

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"
#include "compare_sides.hpp"

namespace velkora::test_support {

// The services of the application's harness, as the sides' helpers reach them.
inline WorkServices& work_services(Harness& h) { return h.state().work; }
inline DocumentServices& document_services(Harness& h) { return h.state().documents; }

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

// The changes, one line each: kind «text of a» → «text of b».
inline std::string change_texts(const Json& changes) {
    std::string out;
    for (const Json& change : changes)
        out += fmt::format("{} «{}» → «{}»\n", change["kind"].get<std::string>(),
                           change["a"].is_null() ? "" : change["a"]["text"].get<std::string>(),
                           change["b"].is_null() ? "" : change["b"]["text"].get<std::string>());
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
        out.push_back(
            Json({{"kind", change["kind"]}, {"a", text_words(change["a"])}, {"b", text_words(change["b"])}}).dump());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace velkora::test_support
