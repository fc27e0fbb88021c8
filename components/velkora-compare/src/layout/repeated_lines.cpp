/*
 * Marks running headers, footers and page numbers as boilerplate without removing them. Only lines
 * inside the top or bottom band of their page are considered. A first pass collects, for each line
 * signature, the pages it occurs on; a second marks the tokens of lines found on enough pages, or
 * of lines that read as a page number. Two passes are needed because the counts are complete only
 * after the last page.
 */
#include <algorithm>
#include <map>

#include "velkora-compare/layout.hpp"
#include "velkora-compare/text.hpp"

namespace velkora::compare {
namespace {

constexpr double kBand = 0.1;  // the top and bottom tenth of a page

std::string joined(const CompareLine& line, std::string CompareToken::*field) {
    std::string out;
    for (const CompareToken& token : line.tokens) {
        if (!out.empty()) out += ' ';
        out += token.*field;
    }
    return out;
}

// The whole line must lie in the band: on a page 800 high its bottom is at 720 or above, or its
// top at 80 or below. The page number indexes page_sizes, so a line without a valid one is never
// in the band.
bool in_band(const CompareLine& line, const std::vector<ComparePageSize>& page_sizes) {
    if (!line.bbox || !line.page || *line.page >= page_sizes.size()) return false;
    const double h = page_sizes[*line.page].height;
    if (!(h > 0)) return false;
    return line.bbox->y0 >= (1 - kBand) * h || line.bbox->y1 <= kBand * h;
}

bool is_number(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> choices) {
    return std::find(choices.begin(), choices.end(), word) != choices.end();
}

}  // namespace

// Digits are replaced one for one, so pages 12 and 47 share the signature ## while page 9 gives #.
std::string line_signature(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= '0' && c <= '9') c = '#';
    return out;
}

// Separators are dropped before the words are counted: «- 12 -» leaves one number, «Стр. 5 из 10»
// leaves four words. Other wording makes the line ordinary text.
bool is_page_number_line(std::string_view text) {
    const std::string lower = full_lower_case(trim_white_space(text));
    std::string kept;
    for (std::size_t offset = 0; offset < lower.size();) {
        const std::size_t at = offset;
        const char32_t c = next_code_point(lower, offset);
        if (c == U',' || c == U'-' || c == U'.' || c == 0x2013 || c == 0x2014 || c == U'|') continue;
        kept.append(lower, at, offset - at);
    }
    const std::vector<std::string_view> words = split_at_white_space(kept);
    switch (words.size()) {
        case 1: return is_number(words[0]);
        case 2: return is_one_of(words[0], {"p", "page", "стр", "лист", "страница"}) && is_number(words[1]);
        case 3: return is_number(words[0]) && is_one_of(words[1], {"/", "of", "из"}) && is_number(words[2]);
        case 4:
            return is_one_of(words[0], {"page", "стр", "страница"}) && is_number(words[1]) &&
                   is_one_of(words[2], {"of", "из"}) && is_number(words[3]);
        default: return false;
    }
}

void mark_repeated_lines(std::vector<CompareBlock>& blocks, const std::vector<ComparePageSize>& page_sizes) {
    const std::size_t pages = page_sizes.size();
    // Half of the pages, rounded up, but at least three, and no more than there are: 2 pages need
    // 2, 5 need 3, 10 need 5.
    const std::size_t threshold = std::min(pages, std::max<std::size_t>(3, pages - pages / 2));

    std::map<std::string, std::vector<std::uint64_t>> pages_of;
    for (const CompareBlock& block : blocks) {
        for (const CompareLine& line : block.lines) {
            if (!in_band(line, page_sizes)) continue;
            std::vector<std::uint64_t>& seen = pages_of[line_signature(joined(line, &CompareToken::key))];
            // A page counts once, however often the line stands on it.
            if (std::find(seen.begin(), seen.end(), *line.page) == seen.end()) seen.push_back(*line.page);
        }
    }
    for (CompareBlock& block : blocks) {
        for (CompareLine& line : block.lines) {
            if (!in_band(line, page_sizes)) continue;
            const bool repeated = pages_of[line_signature(joined(line, &CompareToken::key))].size() >= threshold;
            // Repetition is judged by the keys, page numbers by the text, so a page number is
            // marked even when its signature is rare.
            if (!repeated && !is_page_number_line(joined(line, &CompareToken::text))) continue;
            for (CompareToken& token : line.tokens) token.boilerplate = true;
        }
    }
}

}  // namespace velkora::compare
