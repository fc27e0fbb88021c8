#pragma once
// System libraries bound on first use: opened by their soname, their functions looked up once,
// kept for the life of the process. A short run that never uses a feature never loads its library.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "velkora-expected/try.hpp"

namespace velkora::dynlib {

// Why a library could not be bound.
struct LoadError {
    enum class Kind : std::uint8_t {
        NotLoaded,        // the loader could not open the file (absent, or a dependency missing)
        FunctionMissing,  // the file lacks a function this program calls
        StartFailed,      // the library's own start-up call failed
    };
    Kind kind;
    std::string library;  // the soname or path, e.g. "libcurl.so.4"
    std::string detail;   // the loader's message, the missing function or the start-up's answer
};

// The error's Russian text, naming the library: "библиотека libcurl.so.4 не загружается: …".
std::string describe(const LoadError& error);

// An opened library. Never closed: the functions looked up in it stay valid.
class SharedLibrary {
public:
    // Opens a library by its soname (found as the loader finds the program's own) or by path.
    static std::expected<SharedLibrary, LoadError> open(std::string_view name);

    // Looks up `name` in the library and the libraries it depends on.
    template <typename Fn>
    std::expected<void, LoadError> bind(const char* name, Fn*& slot) const {
        void* symbol = find(name);
        if (symbol == nullptr) return std::unexpected(LoadError{LoadError::Kind::FunctionMissing, name_, name});
        slot = reinterpret_cast<Fn*>(symbol);
        return {};
    }

    const std::string& name() const { return name_; }

private:
    SharedLibrary(void* handle, std::string name) : handle_(handle), name_(std::move(name)) {}
    void* find(const char* name) const;

    void* handle_;
    std::string name_;
};

}  // namespace velkora::dynlib

// A library's function table is listed as X(name) entries. VELKORA_DYNLIB_MEMBER makes one
// member with the function's own name and type; VELKORA_DYNLIB_BIND, inside a loader holding
// `library` (the SharedLibrary that SharedLibrary::open answered) and its `table`, binds one
// member or returns the error.
#define VELKORA_DYNLIB_MEMBER(name) decltype(&::name) name = nullptr;
#define VELKORA_DYNLIB_BIND(name) VELKORA_TRY_VOID(library.bind(#name, table.name));

// Defines `accessor()`, the table `Table` of the library `soname` whose functions FUNCTIONS lists:
// loaded by the first call (from any thread); later calls answer the same.
#define VELKORA_DYNLIB_DEFINE_LIBRARY(Table, accessor, soname, FUNCTIONS)                               \
    const std::expected<Table, LoadError>& accessor() {                                                 \
        static const std::expected<Table, LoadError> loaded = []() -> std::expected<Table, LoadError> { \
            VELKORA_TRY(auto library, SharedLibrary::open(soname));                                     \
            Table table;                                                                                \
            FUNCTIONS(VELKORA_DYNLIB_BIND)                                                              \
            return table;                                                                               \
        }();                                                                                            \
        return loaded;                                                                                  \
    }
