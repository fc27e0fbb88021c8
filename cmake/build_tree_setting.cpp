// Linked into the build's own tests, benchmarks and tools, never into a released program: names
// the build's resource folder for the lookups of PDFium, the recognition models, the fonts and the
// pixel module, and for the programs these runs start.
#include <cstdlib>

namespace {

[[maybe_unused]] const bool build_tree_named = [] {
    return ::setenv("VELKORA_BUILD_TREE", VELKORA_BUILD_TREE_DIR, 0) == 0;
}();

}  // namespace
