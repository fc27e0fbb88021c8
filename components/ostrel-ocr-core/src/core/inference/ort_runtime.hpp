#pragma once
// The process's bound runtime: its function table, the environment and the CPU provider export,
// with helpers that turn the runtime's statuses into errors and hold its handles.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "ostrel-ocr-core/core/error.hpp"

#include "ort_abi.hpp"

namespace ostrel::ocr::ort {

struct Runtime {
    Api api;
    OrtEnv* env = nullptr;
    AppendCpuProviderFn* append_cpu_provider = nullptr;  // nullptr when the library lacks it
    // The threads of the environment's shared intra-op pool, the thread of a run counted.
    std::uint32_t shared_threads = 1;
};

// The bound runtime, or nullptr before `load_onnx_runtime` succeeded.
const Runtime* bound_runtime();

// The bound runtime, or the error that stands for a runtime not loaded yet.
std::expected<const Runtime*, OrtError> require_runtime();

// Takes over a status: nothing for success, else its code and message (the status is released).
std::optional<OrtError> take_status(const Api& api, OrtStatus* status);

// Handles released through the runtime's own release members.
template <typename T>
using Handle = std::unique_ptr<T, void (*)(T*)>;

}  // namespace ostrel::ocr::ort
