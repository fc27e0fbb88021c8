/*
 * Puts backslashes into text taken from a PDF where Markdown would read it as markup: at the start
 * of a block, or at any "|" of a table cell.
 */
#include "escape.hpp"

#include <string_view>

namespace velkora::pdfmd::detail {

std::string escape_block_start(const std::string& text) {
    if (text.empty()) return text;
    if (std::string_view("#>-+*").find(text.front()) != std::string_view::npos) return '\\' + text;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // A number starts a list only when a blank or the end follows its delimiter.
    const bool delimited = digits > 0 && digits < text.size() && (text[digits] == '.' || text[digits] == ')');
    // The backslash goes before the delimiter, not the digits: "12. May" becomes "12\. May", while
    // "3.5 kg" stays as it is.
    if (delimited && (digits + 1 == text.size() || text[digits + 1] == ' ' || text[digits + 1] == '\t'))
        return text.substr(0, digits) + '\\' + text.substr(digits);
    return text;
}

std::string escape_cell(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace velkora::pdfmd::detail
