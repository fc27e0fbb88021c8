#include "velkora-dynlib/zip.hpp"

namespace velkora::dynlib {
namespace {

std::expected<ZipLibrary, LoadError> load_zip() {
    auto library = SharedLibrary::open(kZipSoname);
    if (!library) return std::unexpected(std::move(library.error()));
    ZipLibrary table;
    VELKORA_ZIP_FUNCTIONS(VELKORA_DYNLIB_BIND)
    return table;
}

}  // namespace

const std::expected<ZipLibrary, LoadError>& zip_library() {
    static const std::expected<ZipLibrary, LoadError> loaded = load_zip();
    return loaded;
}

}  // namespace velkora::dynlib
