#pragma once
// The comparison fixtures (made by fixtures/make_compare_fixtures.py) and helpers that open sides
// and read the tokens of comparable documents, over the work services of a harness.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-compare/document.hpp"
#include "velkora-compare/text.hpp"
#include "velkora-work/compare/document_blocks.hpp"
#include "velkora-work/compare/sides.hpp"

#include "app_base_fixture.hpp"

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

// Opens a side and fails the test when it does not open. `H` is a harness with a shell whose
// services work_services and document_services answer: WorkHarness, or the application's Harness.
template <class H>
CompareSide open_side(H& h, SourceDto source, std::vector<std::uint64_t>& held, bool ignore_case = false,
                      bool ignore_punct = false) {
    auto side = open_compare_side(h.shell, work_services(h), source, ignore_case, ignore_punct, held);
    EXPECT_TRUE(side) << side.error();
    return side.value_or(CompareSide{});
}

template <class H>
CompareSide open_file(H& h, const std::filesystem::path& path, bool ignore_case = false, bool ignore_punct = false) {
    std::vector<std::uint64_t> held;
    return open_side(h, FileSource{path.string()}, held, ignore_case, ignore_punct);
}

// The comparable text of the open or hidden document with this id, under the documents lock.
template <class H>
DocumentBlocks document_blocks(H& h, std::uint64_t id, bool ignore_case = false, bool ignore_punct = false) {
    auto document = lock_document(document_services(h), id);
    EXPECT_TRUE(document.has_value());
    if (!document) return {};
    return build_document_blocks(document_services(h), **document, "side", ignore_case, ignore_punct);
}

}  // namespace velkora::test_support
