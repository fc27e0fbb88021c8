#pragma once
// The runs and ruled lines of one interpreted digital page.

#include <cstdint>
#include <vector>

#include "velkora-pdf/page_words.hpp"
#include "velkora-pdfmd/markdown.hpp"

namespace velkora::pdfmd::detail {

struct PageRuns {
    std::vector<TextRun> runs;
    std::vector<RuleRect> rules;
};

// Every word as a run along its own baseline (words whose text is unknown, such as dot leaders,
// too: they hold no text but take their place); the ruled lines in the frame of the
// page's most common text direction.
PageRuns page_runs(const pdf::PageTextScan& scan, std::uint32_t page);

// Whether a font name says bold: "Bold", "Black", "Heavy", "Semibold", "Demi" in any case, or
// TeX's bold extended faces (CMBX, SFBX).
bool is_bold_font_name(std::string_view name);

}  // namespace velkora::pdfmd::detail
