/*
 * Defines the late-bound freexl function table and its accessor.
 */
#include "velkora-dynlib/freexl.hpp"

namespace velkora::dynlib {

VELKORA_DYNLIB_DEFINE_LIBRARY(FreexlLibrary, freexl_library, kFreexlSoname, VELKORA_FREEXL_FUNCTIONS)

}  // namespace velkora::dynlib
