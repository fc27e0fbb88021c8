/*
 * Appends pieces of content and puts a blank between two only where regular bytes would meet, so
 * "1" and "0" don't become "10".
 */
#include "velkora-pdf/lexer.hpp"
#include "velkora-pdf/writer.hpp"

namespace velkora::pdf {
namespace {

bool is_regular(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    return !is_pdf_whitespace(b) && !is_pdf_delimiter(b);
}

}  // namespace

void append_content(std::string& out, std::string_view piece) {
    if (!out.empty() && !piece.empty() && is_regular(out.back()) && is_regular(piece.front())) out += ' ';
    out += piece;
}

}  // namespace velkora::pdf
