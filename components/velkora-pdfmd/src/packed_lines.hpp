#pragma once
// A page's lines kept until the heading scale of every page of a call is known: their texts end to
// end in one string and the rest of each line beside it, in two blocks per page instead of a
// string and a line record for each line.

#include <cstddef>
#include <string>
#include <vector>

#include "lines.hpp"

namespace velkora::pdfmd::detail {

class PackedColumns {
public:
    // What the line keeps of a TextLine but its text (and its runs, which it does not keep).
    struct Line {
        std::size_t text_end = 0;  // in texts(), where the line's text ends and the next one's starts
        float first_width = 0.0f;
        float x0 = 0.0f, x1 = 0.0f;
        float y = 0.0f;
        float top = 0.0f;
        float size = 0.0f;
        bool bold = false;
    };

    // Adds a column of lines after the others.
    void add_column(const std::vector<TextLine>& lines);
    // Lets go the room kept for more columns.
    void shrink_to_fit();

    std::size_t column_count() const { return column_ends_.size(); }
    // The lines of a column as they were added, without their runs.
    std::vector<TextLine> column(std::size_t index) const;

    // Every line of every column, in order.
    const std::vector<Line>& lines() const { return lines_; }
    std::size_t text_size(std::size_t line) const;

private:
    std::string texts_;
    std::vector<Line> lines_;
    std::vector<std::size_t> column_ends_;  // in lines_
};

}  // namespace velkora::pdfmd::detail
