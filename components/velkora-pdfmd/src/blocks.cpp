#include "blocks.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>

#include "escape.hpp"

namespace velkora::pdfmd::detail {

namespace {

// A heading is this much larger than the body, or bold and at least half a point larger.
constexpr float kHeadingRatio = 1.15f;
constexpr float kBoldHeadingStep = 0.5f;
// Longer runs of heading lines are large body text.
constexpr std::size_t kMaxHeadingLines = 3;
// Baselines further apart than this many sizes leave a gap between paragraphs.
constexpr float kParagraphGap = 1.55f;
// A line starting this many sizes right of the previous one is indented.
constexpr float kIndent = 0.8f;

// The first code point of UTF-8 text (0 for empty text; invalid bytes are taken as they are).
char32_t first_code_point(std::string_view text) {
    if (text.empty()) return 0;
    const auto b = static_cast<unsigned char>(text[0]);
    const auto next = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) & 0x3Fu : 0u; };
    if (b < 0x80) return b;
    if (b >= 0xF0) return ((b & 0x07u) << 18) | (next(1) << 12) | (next(2) << 6) | next(3);
    if (b >= 0xE0) return ((b & 0x0Fu) << 12) | (next(1) << 6) | next(2);
    if (b >= 0xC0) return ((b & 0x1Fu) << 6) | next(1);
    return b;
}

bool is_lower_letter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'а' && c <= U'я') || (c >= U'ѐ' && c <= U'џ') ||
           (c >= 0xDF && c <= 0xFF && c != 0xF7);
}

// Bullets and enumerators that start a list item: "•", "–", "1.", "2)", "а)".
bool starts_item(const std::string& text) {
    static constexpr std::string_view kBullets[] = {"•", "◦", "▪", "‣", "–", "—", "-", "*", "·"};
    for (const std::string_view bullet : kBullets)
        if (text.starts_with(bullet) && (text.size() == bullet.size() || text[bullet.size()] == ' ')) return true;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits > 0 && digits + 1 < text.size() && (text[digits] == '.' || text[digits] == ')') &&
        text[digits + 1] == ' ')
        return true;
    const std::size_t letter = text.empty() ? 0 : (static_cast<unsigned char>(text[0]) < 0x80 ? 1 : 2);
    return letter > 0 && letter + 1 < text.size() && text[letter] == ')' && text[letter + 1] == ' ' &&
           is_lower_letter(first_code_point(text));
}

bool starts_new_paragraph(const TextLine& previous, const TextLine& line, float right) {
    const float size = std::max(line.size, 1.0f);
    if (std::abs(line.size - previous.size) >= 1.0f) return true;
    if (previous.y - line.y > kParagraphGap * size) return true;
    if (line.x0 > previous.x0 + kIndent * size) return true;
    if (starts_item(line.text)) return true;
    // The previous line had room for this line's first word: it ended where its writer did.
    return right - previous.x1 > line.first_width + 0.3f * size;
}

// Appends a line to a paragraph, joining a word hyphenated at the line end.
void append_line(std::string& text, const std::string& line) {
    static constexpr std::string_view kSoftHyphen = "\u00AD";
    if (text.ends_with(kSoftHyphen)) {
        text.resize(text.size() - kSoftHyphen.size());
        text += line;
    } else if (text.size() >= 2 && text.back() == '-' && text[text.size() - 2] != ' ' &&
               is_lower_letter(first_code_point(line))) {
        text.pop_back();
        text += line;
    } else {
        text += ' ';
        text += line;
    }
}

}  // namespace

void LineSizes::add(float size, bool bold, std::size_t characters) {
    characters_[size] += characters;
    looks_.emplace(std::bit_cast<std::uint32_t>(size), bold);
}

HeadingScale HeadingScale::measure(const LineSizes& lines, float base_body_size) {
    HeadingScale scale;
    if (base_body_size > 0.0f) {
        scale.body_ = base_body_size;
    } else if (!lines.characters_.empty()) {
        scale.body_ = std::ranges::max_element(lines.characters_, {}, [](const auto& e) { return e.second; })->first;
    }
    for (const auto& [bits, bold] : lines.looks_) {
        const float size = std::bit_cast<float>(bits);
        if (scale.is_heading_size(size, bold)) scale.heading_sizes_.push_back(size);
    }
    std::ranges::sort(scale.heading_sizes_, std::greater<>());
    const auto [first, last] = std::ranges::unique(scale.heading_sizes_);
    scale.heading_sizes_.erase(first, last);
    return scale;
}

bool HeadingScale::is_heading_size(float size, bool bold) const {
    return size >= body_ * kHeadingRatio - 0.01f || (bold && size >= body_ + kBoldHeadingStep);
}

int HeadingScale::level(const TextLine& line) const {
    if (!is_heading_size(line.size, line.bold)) return 0;
    const auto found = std::ranges::find(heading_sizes_, line.size);
    const auto rank = found == heading_sizes_.end() ? heading_sizes_.size()
                                                    : static_cast<std::size_t>(found - heading_sizes_.begin());
    return static_cast<int>(std::min<std::size_t>(rank + 1, 6));
}

std::vector<Block> build_blocks(const std::vector<TextLine>& lines, const HeadingScale& scale) {
    // Heading levels, with runs of too many heading lines taken back to the body.
    std::vector<int> levels(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) levels[i] = scale.level(lines[i]);
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t end = i + 1;
        while (levels[i] > 0 && end < lines.size() && levels[end] == levels[i]) ++end;
        if (levels[i] > 0 && end - i > kMaxHeadingLines)
            std::fill(levels.begin() + static_cast<std::ptrdiff_t>(i),
                      levels.begin() + static_cast<std::ptrdiff_t>(end), 0);
        i = end;
    }
    float right = 0.0f;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (levels[i] == 0) right = std::max(right, lines[i].x1);

    std::vector<Block> blocks;
    const TextLine* previous = nullptr;
    int previous_level = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TextLine& line = lines[i];
        const int level = levels[i];
        const bool continues = previous != nullptr && level == previous_level &&
                               (level > 0 ? previous->y - line.y <= kParagraphGap * std::max(line.size, 1.0f)
                                          : !starts_new_paragraph(*previous, line, right));
        if (continues) {
            append_line(blocks.back().text, line.text);
        } else {
            blocks.push_back(Block{level, line.text, line.top});
        }
        previous = &line;
        previous_level = level;
    }
    return blocks;
}

std::string block_markdown(const Block& block) {
    if (block.heading_level == 0) return escape_block_start(block.text);
    return std::string(static_cast<std::size_t>(block.heading_level), '#') + ' ' + block.text;
}

}  // namespace velkora::pdfmd::detail
