/*
 * Defines the late-bound libtiff function table and its accessor.
 */
#include "velkora-dynlib/tiff.hpp"

namespace velkora::dynlib {

VELKORA_DYNLIB_DEFINE_LIBRARY(TiffLibrary, tiff_library, kTiffSoname, VELKORA_TIFF_FUNCTIONS)

}  // namespace velkora::dynlib
