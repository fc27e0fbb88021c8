// Creating `OrtInfer` values: session options, the session from a path or from bytes.

#include <fmt/format.h>

#include "ostrel-ocr-core/utils/path_text.hpp"

#include "ort_session.hpp"

namespace ostrel::ocr {
namespace {

// Ends up after "; suggested fix: " in the load error when a model is created through
// `create_ort_infer`.
constexpr std::string_view default_advice = "verify model path and compatibility with selected execution providers";

// The session from the source's file or bytes, or the runtime's error.
std::expected<OrtSession*, OrtError> create_session(const ort::Runtime& rt, const ModelSource& source,
                                                    const OrtSessionOptions* options) {
    // A plain pointer that the caller owns on success and has to put into a handle.
    OrtSession* session = nullptr;
    OrtStatus* status = nullptr;
    if (const auto* path = std::get_if<std::filesystem::path>(&source)) {
        // The `error_code` overload reports a filesystem failure as a value instead of throwing. A
        // path that cannot be examined, for instance for lack of permission, is reported like a
        // missing one; a directory passes and is left to the runtime.
        std::error_code ec;
        const auto status_of_file = std::filesystem::status(*path, ec);
        if (ec || !std::filesystem::exists(status_of_file))
            return std::unexpected(
                OrtError(ort_error_no_such_file, fmt::format("File at `{}` does not exist", path_text(*path))));
        // The runtime takes the path's native bytes on this system.
        status = rt.api.CreateSession(rt.env, path->c_str(), options, &session);
    } else {
        // A null `ModelBytes` is passed on as zero bytes, so the runtime gives the verdict and the
        // pointer is not dereferenced.
        const auto& bytes = std::get<ModelBytes>(source);
        static const std::vector<std::uint8_t> no_bytes;
        const auto& data = bytes ? *bytes : no_bytes;
        status = rt.api.CreateSessionFromArray(rt.env, data.data(), data.size(), options, &session);
    }
    if (auto error = ort::take_status(rt.api, status)) return std::unexpected(std::move(*error));
    return session;
}

// The options of every run of a session with a CPU arena: the arena shrunk at the end of the run.
std::expected<ort::Handle<OrtRunOptions>, OrtError> shrinking_run_options(const ort::Runtime& rt) {
    OrtRunOptions* raw = nullptr;
    if (auto error = ort::take_status(rt.api, rt.api.CreateRunOptions(&raw))) return std::unexpected(std::move(*error));
    // Owns the options from here, so they are released if adding the entry below fails.
    ort::Handle<OrtRunOptions> options(raw, rt.api.ReleaseRunOptions);
    if (auto error = ort::take_status(rt.api,
                                      rt.api.AddRunConfigEntry(raw, "memory.enable_memory_arena_shrinkage", "cpu:0")))
        return std::unexpected(std::move(*error));
    return options;
}

// Text for the load error. `infer_path_text` below serves `model_path` and adds the size: 1024
// bytes in memory read "<in-memory model>" here and "<in-memory: 1024 bytes>" there.
std::string source_path_text(const ModelSource& source) {
    if (const auto* path = std::get_if<std::filesystem::path>(&source)) return path_text(*path);
    return "<in-memory model>";
}

std::string infer_path_text(const ModelSource& source) {
    if (const auto* path = std::get_if<std::filesystem::path>(&source)) return path_text(*path);
    const auto& bytes = std::get<ModelBytes>(source);
    return fmt::format("<in-memory: {} bytes>", bytes ? bytes->size() : 0);
}

}  // namespace

namespace ort {

// Without its own threads the session joins the environment's global pools, which the environment
// must have been created with. With its own threads it keeps private pools, but their idle threads
// sleep instead of spinning.
std::optional<OrtError> choose_session_threads(const Runtime& rt, OrtSessionOptions* options, bool own_threads) {
    if (!own_threads) return take_status(rt.api, rt.api.DisablePerSessionThreads(options));
    for (const char* key : {"session.intra_op.allow_spinning", "session.inter_op.allow_spinning"})
        if (auto error = take_status(rt.api, rt.api.AddSessionConfigEntry(options, key, "0"))) return error;
    return std::nullopt;
}

// Lets the session share the environment's thread pools and registered allocators, so further
// sessions do not each bring their own. Config entries are passed as text, hence "1".
std::optional<OrtError> default_session_options(const Runtime& rt, OrtSessionOptions* options) {
    if (auto error = choose_session_threads(rt, options, false)) return error;
    if (auto error = take_status(rt.api, rt.api.AddSessionConfigEntry(options, "session.use_env_allocators", "1")))
        return error;
    return take_status(rt.api, rt.api.SetSessionLogSeverityLevel(options, 3));
}

}  // namespace ort

OrtInfer::OrtInfer(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Dereferences without a check, as do the accessors below, so a moved-from `OrtInfer` must not be
// used before it is assigned again.
const OrtInfer::State& state_of(const OrtInfer& infer) { return *infer.state_; }
// `State` must be complete where the destructor and the moves are defined, because
// `std::unique_ptr` deletes it there.
OrtInfer::~OrtInfer() = default;
OrtInfer::OrtInfer(OrtInfer&&) noexcept = default;
OrtInfer& OrtInfer::operator=(OrtInfer&&) noexcept = default;

const std::string& OrtInfer::input_name() const { return state_->input_name; }
const std::string& OrtInfer::model_name() const { return state_->model_name; }
const std::string& OrtInfer::model_path() const { return state_->model_path; }
std::size_t OrtInfer::session_count() const { return state_->sessions.size(); }

std::string OrtInfer::debug() const {
    return fmt::format("OrtInfer {{ sessions: {}, input_name: \"{}\", model_path: \"{}\", model_name: \"{}\" }}",
                       state_->sessions.size(), state_->input_name, state_->model_path, state_->model_name);
}

// Builds in a fixed order: runtime, session options, run options, session, state. A failure in an
// earlier step returns the runtime's error as it is, while a failed session becomes a `ModelLoad`
// error with the path and the advice.
std::expected<OrtInfer, OcrError> create_configured_infer(const ModelSource& source,
                                                          std::optional<std::string> input_name, std::string model_name,
                                                          std::string_view advice, const ConfigureSession& configure,
                                                          bool cpu_arena) {
    // A private copy of the source (one more reference to shared bytes), released on every path.
    const ModelSource own_source = source;
    auto runtime = ort::require_runtime();
    if (!runtime) return std::unexpected(OcrError(std::move(runtime.error())));
    const ort::Runtime& rt = **runtime;

    OrtSessionOptions* raw_options = nullptr;
    if (auto error = ort::take_status(rt.api, rt.api.CreateSessionOptions(&raw_options)))
        return std::unexpected(OcrError(std::move(*error)));
    ort::Handle<OrtSessionOptions> options(raw_options, rt.api.ReleaseSessionOptions);
    // Has to run before the session is created, since the runtime reads the options at that point.
    if (auto error = configure(rt, options.get())) return std::unexpected(OcrError(std::move(*error)));

    // An empty handle makes `run_session` pass null run options, which the runtime takes as its
    // defaults.
    ort::Handle<OrtRunOptions> run_options{nullptr, nullptr};
    if (cpu_arena) {
        auto shrinking = shrinking_run_options(rt);
        if (!shrinking) return std::unexpected(OcrError(std::move(shrinking.error())));
        run_options = std::move(*shrinking);
    }
    // The source is read here; the options handle is released on return while the session lives
    // on.
    auto session = create_session(rt, own_source, options.get());
    if (!session)
        return std::unexpected(OcrError(
            OcrError::ModelLoad{source_path_text(own_source), "failed to create ONNX session",
                                fmt::format("; suggested fix: {}", advice), box_error(std::move(session.error()))}));

    auto state = std::make_unique<OrtInfer::State>();
    // A plain pointer, so the runtime must outlive the `OrtInfer`.
    state->runtime = &rt;
    auto locked = std::make_unique<SharedSession>();
    locked->session = ort::Handle<OrtSession>(*session, rt.api.ReleaseSession);
    // One session is added here, which `with_session` depends on because it divides by the number
    // of sessions.
    state->sessions.push_back(std::move(locked));
    // `run_ort_with_first_output_view` feeds its array under this name; `run_ort_inference` uses
    // the names given with its inputs instead.
    state->input_name = input_name.value_or("x");
    state->model_path = infer_path_text(own_source);
    state->model_name = std::move(model_name);
    state->run_options = std::move(run_options);
    return OrtInfer(std::move(state));
}

std::expected<OrtInfer, OcrError> create_ort_infer(const ModelSource& source, std::optional<std::string> input_name) {
    return create_configured_infer(
        source, std::move(input_name), "unknown_model", default_advice,
        [](const ort::Runtime& rt, OrtSessionOptions* options) { return ort::default_session_options(rt, options); },
        true);
}

}  // namespace ostrel::ocr
