/*
 * Packs the lines of a page's columns end to end and unpacks one column at a time. Only end
 * offsets are stored: a line's text, or a column's lines, start where the one before ended, or at
 * 0 for the first.
 */
#include "packed_lines.hpp"

namespace velkora::pdfmd::detail {

void PackedColumns::add_column(const std::vector<TextLine>& lines) {
    for (const TextLine& line : lines) {
        texts_ += line.text;
        lines_.push_back(
            Line{texts_.size(), line.first_width, line.x0, line.x1, line.y, line.top, line.size, line.bold});
    }
    column_ends_.push_back(lines_.size());
}

void PackedColumns::shrink_to_fit() {
    texts_.shrink_to_fit();
    lines_.shrink_to_fit();
    column_ends_.shrink_to_fit();
}

std::size_t PackedColumns::text_size(std::size_t line) const {
    return lines_[line].text_end - (line == 0 ? 0 : lines_[line - 1].text_end);
}

std::vector<TextLine> PackedColumns::column(std::size_t index) const {
    const std::size_t first = index == 0 ? 0 : column_ends_[index - 1];
    std::vector<TextLine> column;
    column.reserve(column_ends_[index] - first);
    for (std::size_t i = first; i < column_ends_[index]; ++i) {
        const Line& line = lines_[i];
        std::string text = texts_.substr(line.text_end - text_size(i), text_size(i));
        column.push_back(
            TextLine{{}, line.first_width, std::move(text), line.x0, line.x1, line.y, line.top, line.size, line.bold});
    }
    return column;
}

}  // namespace velkora::pdfmd::detail
