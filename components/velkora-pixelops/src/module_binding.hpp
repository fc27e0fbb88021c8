#pragma once
// The pixel-operations module, found beside the running program or else in the build folder, and
// its functions, bound once by the first call from any thread.

#include <expected>

#include "velkora-dynlib/shared_library.hpp"

#include "pixel_ops_abi.h"

namespace velkora::pixelops {

#define VELKORA_PIXEL_OPS_FUNCTIONS(X) \
    X(velkora_pixels_orient)           \
    X(velkora_pixels_turn)             \
    X(velkora_pixels_unsharp)          \
    X(velkora_pixels_preview)

struct ModuleFunctions {
    VELKORA_PIXEL_OPS_FUNCTIONS(VELKORA_DYNLIB_MEMBER)
};

const std::expected<ModuleFunctions, dynlib::LoadError>& pixel_ops_module();

}  // namespace velkora::pixelops
