#pragma once
// Sources without pages: the blocks that the text readers (plain text, DOCX, spreadsheets) make,
// and their conversion into a comparable document. Pure functions; none fails.

#include <string>
#include <string_view>
#include <vector>

#include "velkora-compare/document.hpp"

namespace velkora::compare {

// One block of a text source: its kind and the texts of its lines, which may hold white space
// of any kind, line breaks included.
struct TextBlock {
    CompareBlockKind kind = CompareBlockKind::Paragraph;
    std::vector<std::string> lines;
};

// Cuts every line at white space into tokens keyed by token_key. Each line takes the next line
// number (from 0, across blocks, also when it gives no token): its tokens get it as place.line
// and place.y. Lines without tokens and blocks without lines are left out. No pages, boxes or
// word references.
CompareDocument build_text_blocks(CompareSourceKind kind, std::string name, std::vector<TextBlock> blocks,
                                  bool ignore_case, bool ignore_punct);

// A TXT or MD file's comparable text (kind text). Lines are cut at LF (a CR right before it goes
// too) and lose their trailing white space. Blank lines end paragraphs; a line whose first byte
// is "#" is a heading; a line that, after leading white space, starts with "*", "-" or "•", or
// with ASCII digits, "." and a space, is a list item. Headings and items are blocks of their own;
// other runs of lines are paragraphs. Markers stay in the text.
CompareDocument read_plain_text(std::string name, std::string_view text, bool ignore_case, bool ignore_punct);

// The text of a TXT or MD file: valid UTF-8 unchanged (a byte-order mark stays as U+FEFF);
// anything else byte by byte through the Windows Cyrillic table, whose bytes without a Cyrillic
// letter or a common punctuation sign become "?".
std::string decode_text_bytes(std::string_view bytes);

// Whether a file with this extension (without the dot, any letter case) can be a side of a
// comparison: md, pdf, jpg, png, tif, txt, jpeg, tiff, docx, xlsx.
bool is_supported_compare_file(std::string_view extension);

}  // namespace velkora::compare
