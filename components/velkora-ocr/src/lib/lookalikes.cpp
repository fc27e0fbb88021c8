/*
 * Repairs words in which recognition mixed Latin and Cyrillic letters of the same shape. A word is
 * cut into runs of letters, and each run is converted to the script that most of its letters
 * already have. Replacement is one for one and in place, so the length and character positions do
 * not change.
 */
#include "velkora-ocr/lookalikes.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace velkora::ocr {
namespace {

// Latin letter and the Cyrillic letter drawn alike.
constexpr std::array<std::pair<char32_t, char32_t>, 18> kLookalikes = {{
    {U'A', U'А'},
    {U'B', U'В'},
    {U'C', U'С'},
    {U'E', U'Е'},
    {U'H', U'Н'},
    {U'K', U'К'},
    {U'M', U'М'},
    {U'O', U'О'},
    {U'P', U'Р'},
    {U'T', U'Т'},
    {U'X', U'Х'},
    {U'a', U'а'},
    {U'c', U'с'},
    {U'e', U'е'},
    {U'o', U'о'},
    {U'p', U'р'},
    {U'x', U'х'},
    {U'y', U'у'},
}};

bool is_letter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)) != 0; }

UScriptCode script_of(char32_t c) {
    // ICU returns early if the status already holds a failure, so it must start as success.
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
    return U_SUCCESS(status) ? script : USCRIPT_INVALID_CODE;
}

void unify_run(std::span<char32_t> run) {
    std::size_t cyrillic = 0, latin = 0;
    for (const char32_t c : run) {
        const UScriptCode script = script_of(c);
        cyrillic += script == USCRIPT_CYRILLIC;
        latin += script == USCRIPT_LATIN;
    }
    // A tie gives no majority and a single-script run needs no repair, so both stay as they are.
    // An empty run also ends here.
    if (cyrillic == latin || cyrillic == 0 || latin == 0) return;
    const bool to_cyrillic = cyrillic > latin;
    for (char32_t& c : run) {
        // With one Latin C before three Cyrillic letters the vote is 3 to 1, so the C becomes
        // Cyrillic. Letters without a twin in the table keep their script.
        const auto pair = std::ranges::find_if(kLookalikes,
                                               [&](const auto& p) { return (to_cyrillic ? p.first : p.second) == c; });
        if (pair != kLookalikes.end()) c = to_cyrillic ? pair->second : pair->first;
    }
}

}  // namespace

void unify_lookalike_letters(std::span<char32_t> word) {
    for (auto begin = word.begin(); begin != word.end();) {
        begin = std::find_if(begin, word.end(), is_letter);
        const auto end = std::find_if_not(begin, word.end(), is_letter);
        unify_run({begin, end});
        begin = end;
    }
}

}  // namespace velkora::ocr
