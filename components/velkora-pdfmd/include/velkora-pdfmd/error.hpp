#pragma once
// The errors of the Markdown converter, one table of texts.

#include <cstdint>
#include <string>
#include <string_view>

namespace velkora::pdfmd {

// The converter's short name, put before its error texts by callers.
inline constexpr std::string_view kShortName = "pdfmd";

enum class PdfmdErrorKind : std::uint8_t {
    Document,  // the PDF does not load
    Page,      // a page is missing or its content cannot be read
};

struct PdfmdError {
    PdfmdErrorKind kind = PdfmdErrorKind::Document;
    std::uint64_t page = 0;  // Page: the page number, from 1
    std::string cause;       // the PDF component's text

    friend bool operator==(const PdfmdError&, const PdfmdError&) = default;
};

// "документ не читается: {}" or "страница {}: {}".
std::string pdfmd_error_to_string(const PdfmdError& error);

}  // namespace velkora::pdfmd
