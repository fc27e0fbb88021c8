/*
 * Makes layout lines from the lines a recogniser found on a page. Lines are filtered by role and
 * confidence, their words are fetched by index, and the union of the word boxes gives the line its
 * box and size. The shared line counter advances only for lines that are kept, so numbering has no
 * gaps.
 */
#include <algorithm>

#include "velkora-compare/layout.hpp"

#include "ordering.hpp"

namespace velkora::compare {
namespace {

constexpr float kFigureConfidence = 0.9f;
constexpr float kLineConfidence = 0.5f;

// A confidence exactly at the limit is kept. Seals are dropped whatever their confidence.
bool is_kept(const RecognizedLine& line) {
    switch (line.role) {
        case LineRole::Seal: return false;
        case LineRole::Figure: return !(line.confidence < kFigureConfidence);
        default: return !(line.confidence < kLineConfidence);
    }
}

}  // namespace

RecognitionLines lines_from_recognition(const LayoutPage& page, const LayoutOptions& options,
                                        std::uint64_t& line_counter) {
    std::vector<double> heights;
    for (const LayoutWord& word : page.words) heights.push_back(word.box.y1 - word.box.y0);
    RecognitionLines out;
    // Measured over all the page's words, including those of dropped lines, and never below 1.
    out.median_height = std::max(layout_detail::median(heights, 1.0), 1.0);
    if (!page.recognized_lines) return out;

    for (const RecognizedLine& recognized : *page.recognized_lines) {
        if (!is_kept(recognized)) continue;
        std::vector<const LayoutWord*> words;
        // Indexes beyond the page's words are skipped; a line left without words is dropped.
        for (const std::uint64_t index : recognized.word_indexes)
            if (index < page.words.size()) words.push_back(&page.words[index]);
        if (words.empty()) continue;
        // Starts from a real word, as an empty box would stretch the union to the origin. It must
        // be complete before tokens are made, since they take the line's top.
        CompareBox box = words.front()->box;
        for (const LayoutWord* word : words) box = box_union(box, word->box);

        LayoutLine line;
        for (const LayoutWord* word : words) {
            CompareToken token = layout_word_token(*word, page.page, line_counter, box.y1, options);
            token.ocr = true;
            token.confidence = recognized.confidence;
            line.tokens.push_back(std::move(token));
        }
        line.bbox = box;
        line.page = page.page;
        line.size = box.y1 - box.y0;
        line.role = recognized.role;
        out.lines.push_back(std::move(line));
        ++line_counter;
    }
    return out;
}

}  // namespace velkora::compare
