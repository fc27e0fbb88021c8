#pragma once
// Pages with words of both kinds: content written in the test (font /F1 gives every code 500
// units, so a glyph at size 10 is 5 points wide; /Im is a 1 × 1 grey picture) and recognised
// words put into the document's recognition state.

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "velkora-documents/open_document.hpp"

#include "test_documents.hpp"

namespace velkora::test_support {

inline std::string content_stream(std::string_view extra, std::string_view bytes) {
    return fmt::format("<< /Length {}{} >>\nstream\n{}\nendstream", bytes.size(), extra, bytes);
}

// A PDF of one page per content stream, each page with `page_entries` in its dictionary.
inline std::string text_pages_pdf(const std::vector<std::string>& contents,
                                  std::string_view page_entries = "/MediaBox [0 0 600 800]") {
    std::string widths;
    for (int code = 32; code < 256; ++code) widths += " 500";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "",
        fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /Five /FirstChar 32 /Widths [{}] >>", widths),
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace "
        "/DeviceGray /Length 1 >>\nstream\nx\nendstream"};
    std::string kids;
    for (const std::string& content : contents) {
        const std::size_t page = objects.size() + 1;
        kids += fmt::format("{} 0 R ", page);
        objects.push_back(
            fmt::format("<< /Type /Page /Parent 2 0 R {} /Resources << /Font << /F1 3 0 R >> /XObject << /Im 4 0 R "
                        ">> >> /Contents {} 0 R >>",
                        page_entries, page + 1));
        objects.push_back(content_stream("", content));
    }
    objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, contents.size());
    return build_pdf(objects);
}

inline RecognizedWord scan_word(std::string text, double x0, double y0, double x1, double y1, double angle = 0.0) {
    RecognizedWord word;
    word.text = std::move(text);
    word.x0 = x0;
    word.y0 = y0;
    word.x1 = x1;
    word.y1 = y1;
    word.angle = angle;
    return word;
}

// Recognised words of `page`, published under the document's current recognition generation.
inline void recognise(OpenDocument& document, std::uint64_t page, std::vector<RecognizedWord> words) {
    auto recognition = document.recognition->lock();
    recognition->generation = document.recognition_generation;
    recognition->finished_pages[page] = std::move(words);
}

}  // namespace velkora::test_support
