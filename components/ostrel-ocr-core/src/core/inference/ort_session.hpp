#pragma once
// What an `OrtInfer` holds, and the creation steps shared by the default and configured paths.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel-ocr-core/core/inference/ort_infer.hpp"

#include "ort_runtime.hpp"

namespace ostrel::ocr {

// One session, run from several threads at once (the runtime allows it), so that the lines of a
// page are read side by side. It is broken for good when an unexpected failure ends a run.
struct SharedSession {
    std::atomic<bool> broken{false};
    ort::Handle<OrtSession> session{nullptr, nullptr};
};

struct OrtInfer::State {
    const ort::Runtime* runtime = nullptr;
    std::vector<std::unique_ptr<SharedSession>> sessions;
    std::string input_name;
    std::string model_path;
    std::string model_name;
    mutable std::atomic<std::size_t> next_session{0};
    // With a CPU arena, every run gives the arena's free memory back to the system at its end, so
    // that a session holds only its weights between pages and after the last one; else none.
    ort::Handle<OrtRunOptions> run_options{nullptr, nullptr};
};

// The sessions of a loaded model.
const OrtInfer::State& state_of(const OrtInfer& infer);

namespace ort {

// A session without threads of its own (`own_threads` false) runs on the environment's shared
// pool; one with its own gets threads that never spin while they wait, unless the settings' own
// configuration entries say otherwise.
std::optional<OrtError> choose_session_threads(const Runtime& rt, OrtSessionOptions* options, bool own_threads);

// The default session: on the shared pool and the environment's shared CPU arena, log severity 3,
// the runtime's defaults otherwise.
std::optional<OrtError> default_session_options(const Runtime& rt, OrtSessionOptions* options);

}  // namespace ort

// Sets the session options before the session is made; answers the runtime error that stops it.
using ConfigureSession = std::function<std::optional<OrtError>(const ort::Runtime&, OrtSessionOptions*)>;

// Creates session options, lets `configure` set them, creates the session from the source and
// builds the `OrtInfer`; with `cpu_arena` (the options keep the CPU provider's memory arena) every
// run shrinks the arena at its end. A failed creation is `ModelLoad` with "; suggested fix: " and
// `advice`.
std::expected<OrtInfer, OcrError> create_configured_infer(const ModelSource& source,
                                                          std::optional<std::string> input_name, std::string model_name,
                                                          std::string_view advice, const ConfigureSession& configure,
                                                          bool cpu_arena);

}  // namespace ostrel::ocr
