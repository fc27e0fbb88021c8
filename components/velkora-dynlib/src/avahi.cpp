/*
 * Defines avahi_library; simultaneous first calls wait for a single load.
 */
#include "velkora-dynlib/avahi.hpp"

namespace velkora::dynlib {

VELKORA_DYNLIB_DEFINE_LIBRARY(AvahiLibrary, avahi_library, kAvahiClientSoname, VELKORA_AVAHI_FUNCTIONS)

}  // namespace velkora::dynlib
