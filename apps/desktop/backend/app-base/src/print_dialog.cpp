/*
 * Supplies the print dialog with an A4 sheet measured in points, its Russian texts and a base name
 * for output files.
 */
#include "velkora-app-base/print_dialog.hpp"

#include <fmt/format.h>

namespace velkora {
namespace {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;

}  // namespace

PrintSheet a4_sheet(double dpi) {
    // At 72 points to the inch, 210 mm is about 595.28 points and 297 mm about 841.89.
    const double width = 210.0 * kPointsPerMillimetre;
    const double height = 297.0 * kPointsPerMillimetre;
    return {width, height, 0.0, 0.0, width, height, dpi, dpi};
}

std::string print_dialog_title(const PrintDialogRequest& request) {
    if (request.name.empty()) return "Печать";
    return fmt::format("Печать — «{}»", request.name);
}

std::string print_dialog_heading(const PrintDialogRequest& request) {
    if (request.name.empty()) return {};
    return fmt::format("Документ «{}», страниц: {}", request.name, request.page_count);
}

// Cuts at the last dot only: "report.final.pdf" gives "report.final", while ".pdf" stays whole
// rather than becoming empty.
std::string print_file_base(const PrintDialogRequest& request) {
    const std::size_t dot = request.name.rfind('.');
    if (dot == std::string::npos || dot == 0) return request.name;
    return request.name.substr(0, dot);
}

}  // namespace velkora
