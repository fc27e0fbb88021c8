#include "velkora-dynlib/cairo.hpp"

namespace velkora::dynlib {
namespace {

std::expected<CairoLibrary, LoadError> load_cairo() {
    auto library = SharedLibrary::open(kCairoSoname);
    if (!library) return std::unexpected(std::move(library.error()));
    CairoLibrary table;
    VELKORA_CAIRO_FUNCTIONS(VELKORA_DYNLIB_BIND)
    return table;
}

}  // namespace

const std::expected<CairoLibrary, LoadError>& cairo_library() {
    static const std::expected<CairoLibrary, LoadError> loaded = load_cairo();
    return loaded;
}

}  // namespace velkora::dynlib
