#include "module_binding.hpp"

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "velkora-expected/try.hpp"

namespace velkora::pixelops {
namespace {

namespace fs = std::filesystem;

constexpr const char* kModuleFileName = "libvelkora-pixel-ops.so";

std::optional<fs::path> program_folder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return program.parent_path();
}

// The places tried in order: the running program's folder, then the build's resource folder that
// the build's own tests and benchmarks name in VELKORA_BUILD_TREE.
std::vector<fs::path> pixel_ops_candidates(const std::optional<fs::path>& folder) {
    std::vector<fs::path> candidates;
    if (folder) candidates.push_back(*folder / kModuleFileName);
    if (const char* tree = std::getenv("VELKORA_BUILD_TREE"); tree && *tree)
        candidates.push_back(fs::path(tree) / kModuleFileName);
    return candidates;
}

std::expected<ModuleFunctions, dynlib::LoadError> load_module() {
    const auto candidates = pixel_ops_candidates(program_folder());
    // When none is there the first is opened, so that the failure names where the module belongs.
    fs::path chosen = candidates.empty() ? fs::path(kModuleFileName) : candidates.front();
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        if (fs::exists(candidate, error)) {
            chosen = candidate;
            break;
        }
    }
    VELKORA_TRY(auto library, dynlib::SharedLibrary::open(chosen.string()));
    ModuleFunctions table;
    VELKORA_PIXEL_OPS_FUNCTIONS(VELKORA_DYNLIB_BIND)
    return table;
}

}  // namespace

const std::expected<ModuleFunctions, dynlib::LoadError>& pixel_ops_module() {
    static const std::expected<ModuleFunctions, dynlib::LoadError> loaded = load_module();
    return loaded;
}

}  // namespace velkora::pixelops
