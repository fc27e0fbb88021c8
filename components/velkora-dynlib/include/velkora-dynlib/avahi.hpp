#pragma once
// The Avahi client library (and the common library it stands on), loaded on its first use. The
// types and constants are Avahi's own headers'.

#include <expected>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include "velkora-dynlib/shared_library.hpp"

namespace velkora::dynlib {

// The client library; the functions of libavahi-common are found through its dependencies.
inline constexpr std::string_view kAvahiClientSoname = "libavahi-client.so.3";

#define VELKORA_AVAHI_FUNCTIONS(X) \
    X(avahi_client_new)            \
    X(avahi_client_free)           \
    X(avahi_service_browser_new)   \
    X(avahi_service_resolver_new)  \
    X(avahi_service_resolver_free) \
    X(avahi_threaded_poll_new)     \
    X(avahi_threaded_poll_get)     \
    X(avahi_threaded_poll_start)   \
    X(avahi_threaded_poll_stop)    \
    X(avahi_threaded_poll_free)    \
    X(avahi_string_list_get_next)  \
    X(avahi_string_list_get_pair)  \
    X(avahi_address_snprint)       \
    X(avahi_free)                  \
    X(avahi_strerror)

// The functions of Avahi this program calls, each under its own name.
struct AvahiLibrary {
    VELKORA_AVAHI_FUNCTIONS(VELKORA_DYNLIB_MEMBER)
};

// Avahi's client library, loaded by the first call (from any thread); later calls answer the same.
const std::expected<AvahiLibrary, LoadError>& avahi_library();

}  // namespace velkora::dynlib
