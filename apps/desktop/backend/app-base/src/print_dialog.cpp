#include "velkora-app-base/print_dialog.hpp"

namespace velkora {
namespace {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;

}  // namespace

PrintSheet a4_sheet(double dpi) {
    const double width = 210.0 * kPointsPerMillimetre;
    const double height = 297.0 * kPointsPerMillimetre;
    return {width, height, 0.0, 0.0, width, height, dpi, dpi};
}

}  // namespace velkora
