#pragma once
// A print dialog's answer written as JSON, as velkora-cmd's {"printChoice": …} line scripts it
// for the shell without a window:
//   null                                  the dialog cancelled
//   {"printer": "test"} or {"file": "/tmp/out.pdf"}, and optionally
//     "ranges": [[2, 0], [1, 2]]          0-based pages, both ends included; missing or null: all
//     "pageSet": "odd", "reverse": true   odd or even sheets only ("all" when missing), last first
//     "copies": 2, "collate": true, "sides": "two-sided-long-edge", "media": "A4",
//     "options": {"print-quality": "5"}   the printer's own options
//     "sheet": {"width", "height", "printableX", "printableY", "printableWidth",
//               "printableHeight", "dpiX", "dpiY"}   points and dots per inch; missing: A4 at
//                                                      300 dpi, printable to its edges

#include <expected>
#include <optional>

#include "velkora-json/json_text.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-app-base/print_dialog.hpp"

namespace velkora {

// None for null. Error: InvalidArguments naming the key and what is wrong with it.
std::expected<std::optional<PrintChoice>, AppError> print_choice_from_json(const Json& value);

}  // namespace velkora
