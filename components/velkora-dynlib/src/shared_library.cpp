#include "velkora-dynlib/shared_library.hpp"

#include <dlfcn.h>

#include <fmt/format.h>

#include <mutex>

namespace velkora::dynlib {
namespace {

// dlerror() is per thread but dlopen's message may begin with the file name: drop it.
std::string loader_message(std::string_view soname) {
    const char* raw = dlerror();
    std::string_view text = raw != nullptr ? raw : "причина неизвестна";
    const std::string prefix = std::string(soname) + ": ";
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

std::expected<SharedLibrary, LoadError> SharedLibrary::open(std::string_view soname) {
    // The loader's message is read right after the call that failed, under one lock.
    static std::mutex loader;
    std::lock_guard lock(loader);
    const std::string name(soname);
    dlerror();
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return std::unexpected(LoadError{LoadError::Kind::NotLoaded, name, loader_message(name)});
    return SharedLibrary(handle, name);
}

void* SharedLibrary::find(const char* name) const { return dlsym(handle_, name); }

}  // namespace velkora::dynlib
