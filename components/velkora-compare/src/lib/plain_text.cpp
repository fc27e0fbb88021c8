/*
 * Reads plain text into headings, list items and paragraphs for the comparison, and helps the
 * caller before that by accepting file extensions and decoding bytes. read_plain_text expects
 * UTF-8, which decode_text_bytes produces from either UTF-8 or a single-byte Cyrillic encoding.
 * Lines are trimmed at the end and classified one by one; consecutive ordinary lines gather in one
 * paragraph until a blank line, heading, list item or the end of the text closes it.
 */
#include <array>

#include "velkora-compare/text.hpp"
#include "velkora-compare/text_blocks.hpp"

namespace velkora::compare {
namespace {

// The line without the white space at its end, and where its first character that is not white
// space starts (0 for a blank line, whose text is empty).
struct TrimmedLine {
    std::string_view text;
    std::size_t first_visible = 0;
};

// Goes forward by whole code points, since white space may take several bytes. For "  ab  "
// first_visible is 2 and end stops at 4, so the text is "  ab" with its indentation kept.
TrimmedLine trim_line_end(std::string_view line) {
    std::size_t first_visible = std::string_view::npos, end = 0;
    for (std::size_t offset = 0; offset < line.size();) {
        const std::size_t at = offset;
        if (is_white_space(next_code_point(line, offset))) continue;
        if (first_visible == std::string_view::npos) first_visible = at;
        end = offset;
    }
    return {line.substr(0, end), first_visible == std::string_view::npos ? 0 : first_visible};
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// After the leading white space: "*", "-" or "•"; or one or more ASCII digits, the first "." of
// the line and a space.
bool is_list_item(const TrimmedLine& line) {
    const std::string_view rest = line.text.substr(line.first_visible);
    // A marker needs no space after it, so "-5" also counts as a list item.
    if (rest.starts_with('*') || rest.starts_with('-') || rest.starts_with("\u2022")) return true;
    const std::size_t dot = line.text.find('.');
    // Refuses a line without a dot and one whose first visible character is the dot, as there
    // would be no digits before it.
    if (dot == std::string_view::npos || dot <= line.first_visible) return false;
    for (std::size_t i = line.first_visible; i < dot; ++i)
        if (!is_ascii_digit(line.text[i])) return false;
    // For "12. x" the dot is at 2 and the space at 3, so it is an item. "1.5" fails on the
    // character after the dot, and "3." fails because nothing follows it.
    return dot + 1 < line.text.size() && line.text[dot + 1] == ' ';
}

// The characters of the bytes 0x80 to 0xBF; 0 where the table gives "?".
constexpr std::array<char16_t, 0x40> kHighTable = [] {
    std::array<char16_t, 0x40> table{};
    table[0x84 - 0x80] = u'"';
    table[0x85 - 0x80] = u'\u2026';
    table[0x91 - 0x80] = u'\'';
    table[0x92 - 0x80] = u'\'';
    table[0x93 - 0x80] = u'"';
    table[0x94 - 0x80] = u'"';
    table[0x96 - 0x80] = u'\u2014';
    table[0x97 - 0x80] = u'\u2014';
    table[0xA0 - 0x80] = u' ';
    table[0xA8 - 0x80] = u'\u0401';
    table[0xAB - 0x80] = u'\u00AB';
    table[0xB8 - 0x80] = u'\u0451';
    table[0xB9 - 0x80] = u'\u2116';
    table[0xBB - 0x80] = u'\u00BB';
    return table;
}();

char32_t cyrillic_character(unsigned char byte) {
    if (byte < 0x80) return byte;
    // The upper 64 bytes map to a contiguous run of letters: 0xC0 + 0x350 is 0x410 and 0xFF +
    // 0x350 is 0x44F.
    if (byte >= 0xC0) return static_cast<char32_t>(byte) + 0x350;
    const char16_t mapped = kHighTable[byte - 0x80];
    return mapped == 0 ? U'?' : mapped;
}

}  // namespace

CompareDocument read_plain_text(std::string name, std::string_view text, bool ignore_case, bool ignore_punct) {
    std::vector<TextBlock> blocks;
    TextBlock paragraph;
    // Closes the open paragraph, if it has lines, and starts a fresh one. It must run before a
    // heading or list item is added, or the blocks would be out of document order.
    const auto end_paragraph = [&] {
        if (!paragraph.lines.empty()) blocks.push_back(std::move(paragraph));
        paragraph = TextBlock{};
    };
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        // Fixed before end moves back over a carriage return, so the next line starts right after
        // the line feed.
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) {
            // The test end > start keeps the look at the previous character within this line when
            // the line is empty.
            end = text.size();
        } else if (end > start && text[end - 1] == '\r') {
            --end;
        }
        const TrimmedLine line = trim_line_end(text.substr(start, end - start));
        start = next;
        if (line.text.empty()) {
            end_paragraph();
            continue;
        }
        // The leading white space is still in the text, so "#" must be the very first character,
        // while a list marker may be indented.
        const bool heading = line.text.front() == '#';
        if (heading || is_list_item(line)) {
            end_paragraph();
            blocks.push_back(
                {heading ? CompareBlockKind::Heading : CompareBlockKind::ListItem, {std::string(line.text)}});
            continue;
        }
        paragraph.lines.emplace_back(line.text);
    }
    // The last paragraph may have no blank line after it, so it is closed here.
    end_paragraph();
    return build_text_blocks(CompareSourceKind::Text, std::move(name), std::move(blocks), ignore_case, ignore_punct);
}

// The choice is made for the whole input: one invalid UTF-8 sequence sends all the bytes through
// the single-byte table. That path cannot fail, because bytes without a character become "?".
std::string decode_text_bytes(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes) append_utf8(text, cyrillic_character(static_cast<unsigned char>(byte)));
    return text;
}

// Expects the extension without its dot and in any case: "DOCX" is accepted, ".docx" is not.
bool is_supported_compare_file(std::string_view extension) {
    static constexpr std::array<std::string_view, 10> kAccepted = {"md",  "pdf",  "jpg",  "png",  "tif",
                                                                   "txt", "jpeg", "tiff", "docx", "xlsx"};
    const std::string lower = full_lower_case(extension);
    for (const std::string_view accepted : kAccepted)
        if (lower == accepted) return true;
    return false;
}

}  // namespace velkora::compare
