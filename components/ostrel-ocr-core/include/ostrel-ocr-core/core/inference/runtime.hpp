#pragma once
// ONNX Runtime, loaded once per process from a library file, with its one environment "default"
// in which every session of the component lives.

#include <expected>
#include <filesystem>
#include <string>

namespace ostrel::ocr {

// Loads the library at `library` (made absolute, so no search path is consulted), checks that it
// is ONNX Runtime 1.23 or newer answering interface version 23, and creates the environment.
// A second call with the same library answers success; with another library it fails. The
// failure text is Russian and names the file (and, for an old runtime, 1.23 and the version found).
// Thread-safe.
std::expected<void, std::string> load_onnx_runtime(const std::filesystem::path& library);

// The loaded runtime's version text ("1.31.1"), or empty before a successful load.
std::string onnx_runtime_version();

}  // namespace ostrel::ocr
