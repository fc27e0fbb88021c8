/*
 * Carries recognised words from picture pixels, counted down from the top, to boxes in the page's
 * own space. Each box is scaled and flipped to the page as shown, then turned back by
 * view_box_to_page.
 */
#include "velkora/words/layer/recognized_words.hpp"

#include <algorithm>

#include "velkora-pdf/page_geometry.hpp"

namespace velkora {

std::vector<RecognizedWord> ocr_words_to_text_layer(const std::vector<OcrLine>& lines, double sx,
                                                    double sy, double displayed_height,
                                                    const pdf::PageEntry& page) {
    std::vector<RecognizedWord> out;
    for (const OcrLine& line : lines) {
        for (const OcrWord& word : line.words) {
            // The lower edge y1 gives the smaller y: at height 800 and sy 0.5, y1 = 200 becomes
            // 700.
            const double px = word.x0 * sx, py = displayed_height - word.y1 * sy;
            const double qx = word.x1 * sx, qy = displayed_height - word.y0 * sy;
            const pdf::PdfRect shown{std::min(px, qx), std::min(py, qy), std::max(px, qx),
                                     std::max(py, qy)};
            const pdf::PdfRect box = pdf::view_box_to_page(page, shown);
            // The rotation added here is taken off again when the word is shown: at rotate 90, an
            // angle of 5 is kept as 85 and shown as −5.
            out.push_back(RecognizedWord{word.text, box.x0, box.y0, box.x1, box.y1,
                                         static_cast<double>(page.rotate) - word.angle, std::nullopt});
        }
    }
    return out;
}

}  // namespace velkora
