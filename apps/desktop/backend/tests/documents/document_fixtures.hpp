#pragma once
// Fixtures of the document tests and the outside tools that check what the code makes.

#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/wait.h>

#include "test_support.hpp"

namespace velkora::test_support {

inline std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(VELKORA_DOCUMENT_FIXTURES) / name;
}

inline std::string fixture_bytes(const std::string& name) { return read_text(fixture(name)); }

struct ToolRun {
    int exit_code = -1;
    std::string out;
};

// Runs a shell command line and collects what it prints (with its standard error unless the
// command line sends that elsewhere itself).
inline ToolRun run_tool(const std::string& command, bool with_errors = true) {
    ToolRun run;
    FILE* pipe = ::popen((with_errors ? command + " 2>&1" : command).c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Loaders with the real PDFium of the build and the other engines missing.
inline EngineLoaders engines_with_pdfium() {
    EngineLoaders loaders = missing_engines();
    loaders.load_pdfium = default_engine_loaders().load_pdfium;
    return loaders;
}

}  // namespace velkora::test_support
