#include "velkora/printing/print_device.hpp"

#include <cmath>

namespace velkora {

DeviceCaps sheet_caps(const PrintSheet& sheet) {
    return {std::round(sheet.printable_width * sheet.dpi_x / 72.0),
            std::round(sheet.printable_height * sheet.dpi_y / 72.0),
            sheet.dpi_x,
            sheet.dpi_y,
            sheet.printable_x,
            sheet.printable_y};
}

}  // namespace velkora
