#pragma once
// Stand-in for the page operation of the PDF component that is not linked yet: burning
// redactions in. It fails with a Russian sentence that says the operation is not connected yet,
// so a rebuild that needs it stops honestly and the document keeps the PDF it had.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pending {

inline constexpr std::string_view kRedactionNotConnectedText =
    "затирание областей ещё не подключено к программе";

// Each always fails with its text above and leaves the document unchanged.
std::expected<void, std::string> redact_page(pdf::PdfDocument& doc, std::uint64_t page,
                                             const std::vector<pdf::PdfRect>& areas);

}  // namespace velkora::pending
