/*
 * Turns the blocks of a reader into the document that is compared, splitting each line at white
 * space into tokens. A token keeps the original word for display and a key for comparison.
 */
#include "velkora-compare/text_blocks.hpp"

#include "velkora-compare/text.hpp"

namespace velkora::compare {

CompareDocument build_text_blocks(CompareSourceKind kind, std::string name, std::vector<TextBlock> blocks,
                                  bool ignore_case, bool ignore_punct) {
    CompareDocument document;
    document.kind = kind;
    document.name = std::move(name);
    // Runs on across blocks and counts lines without words too, so a number gives the position
    // among all the lines handed in.
    std::uint64_t line_number = 0;
    for (const TextBlock& text_block : blocks) {
        CompareBlock block;
        block.kind = text_block.kind;
        for (const std::string& text : text_block.lines) {
            CompareLine line;
            for (const std::string_view word : split_at_white_space(text)) {
                CompareToken token;
                token.text = std::string(word);
                token.key = token_key(word, ignore_case, ignore_punct);
                // These sources have no pages, so the page is left unset and change_place_text
                // prints the line instead. All words of a line share its number.
                token.place = {std::nullopt, static_cast<double>(line_number), line_number};
                line.tokens.push_back(std::move(token));
            }
            if (!line.tokens.empty()) block.lines.push_back(std::move(line));
            ++line_number;
        }
        // A block left without any words is dropped, so the blocks in the document have at least
        // one line, and each line at least one token.
        if (!block.lines.empty()) document.blocks.push_back(std::move(block));
    }
    return document;
}

}  // namespace velkora::compare
