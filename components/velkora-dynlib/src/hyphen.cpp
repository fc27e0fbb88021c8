/*
 * Defines the late-bound hyphen function table and its accessor.
 */
#include "velkora-dynlib/hyphen.hpp"

namespace velkora::dynlib {

VELKORA_DYNLIB_DEFINE_LIBRARY(HyphenLibrary, hyphen_library, kHyphenSoname, VELKORA_HYPHEN_FUNCTIONS)

}  // namespace velkora::dynlib
