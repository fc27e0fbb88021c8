/*
 * Opens shared libraries at run time, looks up functions in them and words the failures in
 * Russian. open keeps the loader's message in a LoadError, and describe later builds the sentence
 * from it.
 */
#include "velkora-dynlib/shared_library.hpp"

#include <dlfcn.h>

#include <fmt/format.h>

namespace velkora::dynlib {
namespace {

// The loader's message of the last failure on this thread, without the file name it may begin with.
std::string loader_message(std::string_view file) {
    // Reading dlerror also clears it, so the pointer is kept instead of calling twice.
    const char* raw = dlerror();
    std::string_view text = raw != nullptr ? raw : "причина неизвестна";
    const std::string prefix = std::string(file) + ": ";
    // For file "a.so", "a.so: not found" becomes "not found"; describe names the library itself.
    if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    return std::string(text);
}

}  // namespace

std::string describe(const LoadError& error) {
    switch (error.kind) {
        case LoadError::Kind::NotLoaded:
            return fmt::format("библиотека {} не загружается: {}", error.library, error.detail);
        case LoadError::Kind::FunctionMissing:
            return fmt::format("в библиотеке {} нет функции {}", error.library, error.detail);
        case LoadError::Kind::StartFailed:
            return fmt::format("библиотека {} не запустилась: {}", error.library, error.detail);
    }
    return fmt::format("библиотека {} недоступна", error.library);
}

std::expected<SharedLibrary, LoadError> SharedLibrary::open(std::string_view name) {
    const std::string file(name);
    // Drops an older message, so that a later one belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here rather than at a later call.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return std::unexpected(LoadError{LoadError::Kind::NotLoaded, file, loader_message(file)});
    return SharedLibrary(handle, file);
}

void* SharedLibrary::find(const char* name) const { return dlsym(handle_, name); }

}  // namespace velkora::dynlib
