/*
 * Decides whether a word split into a head and a tail may be hyphenated at that split. Both parts
 * are reduced to their letters, lower-cased, joined and converted to the dictionary's character
 * set; libhyphen then marks the breaks of the whole word and the mark at the end of the head gives
 * the answer. The library and the dictionary are looked up once, at the first question, and shared
 * by later ones. A step that fails yields false, so the caller keeps the hyphen.
 */
#include "hyphenation_patterns.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <unicode/ucnv.h>

#include "velkora-compare/text.hpp"
#include "velkora-dynlib/hyphen.hpp"

namespace velkora::compare {
namespace {

using dynlib::HyphenLibrary;

struct Patterns {
    const HyphenLibrary* lib = nullptr;
    HyphenDict* dict = nullptr;  // kept for the life of the process
};

// The first candidate that is a regular file and that the library can load wins. The result is
// kept even when nothing was found, so patterns installed later are not noticed while the process
// runs.
const Patterns& russian_patterns() {
    static const Patterns patterns = [] {
        const auto& loaded = dynlib::hyphen_library();
        if (!loaded) return Patterns{};
        for (const std::filesystem::path& path : russian_patterns_candidates()) {
            // The error_code overload turns an unreadable path into a skipped candidate instead of
            // an exception.
            std::error_code error;
            if (!std::filesystem::is_regular_file(path, error)) continue;
            if (HyphenDict* dict = loaded->hnj_hyphen_load(path.c_str())) return Patterns{&*loaded, dict};
        }
        return Patterns{&*loaded, nullptr};
    }();
    return patterns;
}

// The word in the patterns' character set, one byte a letter there (or UTF-8 for UTF-8
// patterns); empty when a letter has no place in it.
std::string in_charset(const HyphenDict& dict, const std::string& utf8) {
    if (dict.utf8) return utf8;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(dict.cset, &status), ucnv_close);
    if (U_FAILURE(status)) return {};
    // ICU by default writes a substitute for a letter it cannot map; STOP makes that an error, so
    // the word is refused below rather than looked up with a wrong letter.
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::u16string wide;
    for (const char32_t c : code_points(utf8)) wide += static_cast<char16_t>(c <= 0xFFFF ? c : 0xFFFD);
    std::string out(wide.size() * 4 + 4, '\0');
    const int32_t length = ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()), wide.data(),
                                           static_cast<int32_t>(wide.size()), &status);
    // The caller finds the break by counting letters, so the result must hold exactly one byte a
    // letter; a longer encoding would shift the position.
    if (U_FAILURE(status) || static_cast<std::size_t>(length) != wide.size()) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// The letters of a part of the word, with the signs at its outer end left out; none when a
// sign stands among the letters.
std::u32string letters_of(std::string_view part, bool outer_end_is_back) {
    std::u32string letters = code_points(part);
    // Only the outer end is trimmed: «магнит loses its quote as a head. A sign at the inner end,
    // where the parts meet, survives and makes the loop below return nothing.
    if (outer_end_is_back) {
        while (!letters.empty() && !is_letter(letters.back())) letters.pop_back();
    } else {
        std::size_t first = 0;
        while (first < letters.size() && !is_letter(letters[first])) ++first;
        letters.erase(0, first);
    }
    for (const char32_t c : letters)
        if (!is_letter(c)) return {};
    return letters;
}

bool hyphen_allowed_at(const Patterns& patterns, const std::string& word, std::size_t at) {
    // libhyphen requires this buffer to be five bytes longer than the word.
    std::string hyphens(word.size() + 5, '\0');
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    patterns.lib->hnj_hyphen_hyphenate2(patterns.dict, word.c_str(), static_cast<int>(word.size()), hyphens.data(),
                                        nullptr, &rep, &pos, &cut);
    // The library allocates these arrays when the patterns contain spelling changes, and the
    // caller must free them; rep has an entry for each byte of the word.
    if (rep != nullptr) {
        for (std::size_t i = 0; i < word.size(); ++i) std::free(rep[i]);
        std::free(rep);
    }
    std::free(pos);
    std::free(cut);
    return at > 0 && at <= word.size() && (hyphens[at - 1] & 1) != 0;
}

}  // namespace

std::vector<std::filesystem::path> russian_patterns_candidates() {
    const std::filesystem::path file(kRussianPatternsFile);
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && program.has_parent_path()) candidates.push_back(program.parent_path() / "hyphen" / file);
    if (const char* tree = std::getenv("VELKORA_BUILD_TREE"); tree && *tree && is_valid_utf8(tree))
        candidates.push_back(std::filesystem::path(tree) / "hyphen" / file);
    candidates.push_back(std::filesystem::path(kSystemPatternsFolder) / file);
    return candidates;
}

bool patterns_allow_break(std::string_view head, std::string_view tail) {
    const Patterns& patterns = russian_patterns();
    if (patterns.dict == nullptr) return false;
    const std::u32string left = letters_of(head, false);
    const std::u32string right = letters_of(tail, true);
    if (left.empty() || right.empty()) return false;
    std::string left_text, right_text;
    for (const char32_t c : left) append_utf8(left_text, c);
    for (const char32_t c : right) append_utf8(right_text, c);
    // Lower-casing can change a text's length, so the head is folded on its own before its end is
    // measured.
    left_text = full_lower_case(left_text);
    const std::string word = in_charset(*patterns.dict, left_text + full_lower_case(right_text));
    if (word.empty()) return false;
    const std::size_t at = patterns.dict->utf8 ? left_text.size() : code_point_count(left_text);
    return hyphen_allowed_at(patterns, word, at);
}

}  // namespace velkora::compare
