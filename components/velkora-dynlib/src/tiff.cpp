#include "velkora-dynlib/tiff.hpp"

namespace velkora::dynlib {
namespace {

std::expected<TiffLibrary, LoadError> load_tiff() {
    auto library = SharedLibrary::open(kTiffSoname);
    if (!library) return std::unexpected(std::move(library.error()));
    TiffLibrary table;
    VELKORA_TIFF_FUNCTIONS(VELKORA_DYNLIB_BIND)
    return table;
}

}  // namespace

const std::expected<TiffLibrary, LoadError>& tiff_library() {
    static const std::expected<TiffLibrary, LoadError> loaded = load_tiff();
    return loaded;
}

}  // namespace velkora::dynlib
