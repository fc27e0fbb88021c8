#pragma once
// Stand-ins for the page operations of the PDF component that are not linked yet: importing the
// pages of another file and the invisible text layer of recognised words.
// Each fails with a Russian sentence that says the operation is not connected yet, so a rebuild
// that needs one stops honestly and the document keeps the PDF it had.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pending {

// One word of an invisible text layer, in PDF user space of its page.
struct TextLayerWord {
    std::string text;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    double angle = 0.0;  // degrees
};

inline constexpr std::string_view kImportNotConnectedText =
    "вставка страниц из другого файла ещё не подключена к программе";
inline constexpr std::string_view kTextLayerNotConnectedText =
    "текстовый слой распознанных слов ещё не подключён к программе";

// Each always fails with its text above and leaves the document unchanged.
std::expected<void, std::string> import_pages(pdf::PdfDocument& destination,
                                              const pdf::PdfDocument& source,
                                              const std::vector<std::uint64_t>& pages,
                                              std::uint64_t at);
std::expected<void, std::string> add_text_layer(pdf::PdfDocument& doc, std::uint64_t page,
                                                const std::vector<TextLayerWord>& words);

}  // namespace velkora::pending

namespace velkora {
using TextLayerWord = pending::TextLayerWord;
}
