/*
 * Defines the late-bound zip function table and its accessor.
 */
#include "velkora-dynlib/zip.hpp"

namespace velkora::dynlib {

VELKORA_DYNLIB_DEFINE_LIBRARY(ZipLibrary, zip_library, kZipSoname, VELKORA_ZIP_FUNCTIONS)

}  // namespace velkora::dynlib
