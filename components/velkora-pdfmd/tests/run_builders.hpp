#pragma once
// Runs and rules laid out as a writer would place them: 5 points per character at size 10.

#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdfmd/markdown.hpp"

namespace velkora::pdfmd::testing {

struct LineStyle {
    float size = 10.0f;
    bool bold = false;
    std::uint32_t page = 1;
};

// The words of `text` as runs from x along the baseline y; each character (blanks too) takes
// half the size.
inline std::vector<TextRun> words(std::string_view text, float x, float y, LineStyle style = {}) {
    std::vector<TextRun> runs;
    const float advance = style.size / 2.0f;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) {
            const auto chars = static_cast<float>(end - start);
            runs.push_back(TextRun{std::string(text.substr(start, end - start)), style.bold ? "Sans-Bold" : "Sans",
                                   x + static_cast<float>(start) * advance, y, chars * advance, style.size, style.size,
                                   style.page, style.bold});
        }
        start = end + 1;
    }
    return runs;
}

inline void add(std::vector<TextRun>& runs, std::vector<TextRun> more) {
    for (TextRun& run : more) runs.push_back(std::move(run));
}

// Horizontal and vertical rules 0.5 thick.
inline RuleRect horizontal(float x0, float x1, float y, std::uint32_t page = 1) {
    return RuleRect{x0, y - 0.25f, x1 - x0, 0.5f, page};
}
inline RuleRect vertical(float x, float y0, float y1, std::uint32_t page = 1) {
    return RuleRect{x - 0.25f, y0, 0.5f, y1 - y0, page};
}

inline std::string render(std::vector<TextRun> runs, std::vector<RuleRect> rules = {}, RenderOptions options = {}) {
    return render_markdown(std::move(runs), options, rules, 10);
}

}  // namespace velkora::pdfmd::testing
