/*
 * Defines cairo_library; one missing function fails the whole table.
 */
#include "velkora-dynlib/cairo.hpp"

namespace velkora::dynlib {

VELKORA_DYNLIB_DEFINE_LIBRARY(CairoLibrary, cairo_library, kCairoSoname, VELKORA_CAIRO_FUNCTIONS)

}  // namespace velkora::dynlib
