#include "velkora-dynlib/avahi.hpp"

namespace velkora::dynlib {
namespace {

std::expected<AvahiLibrary, LoadError> load_avahi() {
    auto library = SharedLibrary::open(kAvahiClientSoname);
    if (!library) return std::unexpected(std::move(library.error()));
    AvahiLibrary table;
    VELKORA_AVAHI_FUNCTIONS(VELKORA_DYNLIB_BIND)
    return table;
}

}  // namespace

const std::expected<AvahiLibrary, LoadError>& avahi_library() {
    static const std::expected<AvahiLibrary, LoadError> loaded = load_avahi();
    return loaded;
}

}  // namespace velkora::dynlib
