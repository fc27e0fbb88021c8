/*
 * Defines cups_library; a failed load is kept and never retried.
 */
#include "velkora-dynlib/cups.hpp"

namespace velkora::dynlib {

VELKORA_DYNLIB_DEFINE_LIBRARY(CupsLibrary, cups_library, kCupsSoname, VELKORA_CUPS_FUNCTIONS)

}  // namespace velkora::dynlib
