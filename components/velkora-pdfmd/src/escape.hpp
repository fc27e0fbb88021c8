#pragma once
// Keeping text from turning into Markdown it is not.

#include <string>

namespace velkora::pdfmd::detail {

// A block's text with a backslash before a leading "#", ">", "-", "+" or "*", and before the
// "." or ")" of a leading number followed by a blank or the end, so that it stays a paragraph.
std::string escape_block_start(const std::string& text);

// A table cell's text with every "|" escaped.
std::string escape_cell(const std::string& text);

}  // namespace velkora::pdfmd::detail
