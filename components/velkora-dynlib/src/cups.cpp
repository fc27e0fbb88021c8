#include "velkora-dynlib/cups.hpp"

namespace velkora::dynlib {
namespace {

std::expected<CupsLibrary, LoadError> load_cups() {
    auto library = SharedLibrary::open(kCupsSoname);
    if (!library) return std::unexpected(std::move(library.error()));
    CupsLibrary table;
    VELKORA_CUPS_FUNCTIONS(VELKORA_DYNLIB_BIND)
    return table;
}

}  // namespace

const std::expected<CupsLibrary, LoadError>& cups_library() {
    static const std::expected<CupsLibrary, LoadError> loaded = load_cups();
    return loaded;
}

}  // namespace velkora::dynlib
