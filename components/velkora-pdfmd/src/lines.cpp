#include "lines.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <map>

namespace velkora::pdfmd::detail {

namespace {

bool above_then_left(const TextRun& a, const TextRun& b) {
    const auto by_y = std::strong_order(b.y, a.y);
    if (by_y != 0) return by_y < 0;
    return std::strong_order(a.x, b.x) < 0;
}

bool left_of(const TextRun& a, const TextRun& b) { return std::strong_order(a.x, b.x) < 0; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

TextLine finish_line(std::vector<TextRun> runs) {
    TextLine line;
    line.y = runs.front().y;
    std::ranges::stable_sort(runs, left_of);
    line.x0 = runs.front().x;
    line.x1 = runs.front().x + runs.front().width;
    line.top = runs.front().y + runs.front().height;
    std::map<float, std::size_t> characters_by_size;
    bool bold = true, any_text = false;
    for (const TextRun& run : runs) {
        line.x0 = std::min(line.x0, run.x);
        line.x1 = std::max(line.x1, run.x + run.width);
        line.top = std::max(line.top, run.y + run.height);
        characters_by_size[round_to_half(run.font_size)] += run.text.size();
        if (has_text(run.text)) {
            any_text = true;
            bold = bold && run.bold;
        }
    }
    line.size = std::ranges::max_element(characters_by_size, {}, [](const auto& e) { return e.second; })->first;
    line.bold = any_text && bold;
    line.text = join_runs(runs);
    line.runs = std::move(runs);
    return line;
}

}  // namespace

float round_to_half(float size) { return std::round(size * 2.0f) / 2.0f; }

bool has_text(const std::string& text) { return std::ranges::any_of(text, [](char c) { return !is_blank(c); }); }

std::string trim(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string join_runs(const std::vector<TextRun>& runs) {
    std::string text;
    const TextRun* previous = nullptr;
    for (const TextRun& run : runs) {
        const std::string piece = trim(run.text);
        if (piece.empty()) continue;
        if (previous != nullptr) {
            const float gap = run.x - (previous->x + previous->width);
            const float size = std::max(std::min(run.font_size, previous->font_size), 1.0f);
            if (!(std::abs(gap) < 0.1f * size)) text += ' ';
        }
        text += piece;
        previous = &run;
    }
    return text;
}

std::vector<TextLine> group_lines(std::vector<TextRun> runs) {
    std::ranges::stable_sort(runs, above_then_left);
    std::vector<TextLine> lines;
    std::vector<TextRun> current;
    float line_y = 0.0f, line_height = 0.0f;
    const auto flush = [&] {
        if (!current.empty()) {
            TextLine line = finish_line(std::move(current));
            if (!line.text.empty()) lines.push_back(std::move(line));
        }
        current.clear();
    };
    for (TextRun& run : runs) {
        if (!current.empty() && std::max(line_height, run.height) * 0.5f >= std::abs(run.y - line_y)) {
            current.push_back(std::move(run));
            continue;
        }
        flush();
        line_y = run.y;
        line_height = run.height;
        current.push_back(std::move(run));
    }
    flush();
    return lines;
}

}  // namespace velkora::pdfmd::detail
