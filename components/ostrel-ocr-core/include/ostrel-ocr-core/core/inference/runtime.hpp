#pragma once
// ONNX Runtime, loaded once per process from a library file, with its one environment "default"
// in which every session of the component lives. Sessions without threads of their own share the
// environment's one intra-op pool, whose threads never spin while they wait for work, and its one
// CPU memory arena, which every run shrinks at its end.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/utils/cores.hpp"

namespace ostrel::ocr {

// Loads the library at `library` (made absolute, so no search path is consulted), checks that it
// is ONNX Runtime 1.23 or newer answering interface version 23, and creates the environment with
// a shared intra-op pool of `intra_threads` (at least 1, which starts no pool thread: the thread
// that runs a session counts as one), no inter-op threads and the shared CPU arena. A second call with the same
// library answers success, whatever its count; with another library it fails. A failure is the
// runtime's error of its generic code, with a Russian text that names the file (and, for an old
// runtime, 1.23 and the version found).
// Thread-safe.
std::expected<void, OrtError> load_onnx_runtime(const std::filesystem::path& library,
                                                std::uint32_t intra_threads = usable_cores());

// The loaded runtime's version text ("1.31.1"), or empty before a successful load.
std::string onnx_runtime_version();

}  // namespace ostrel::ocr
