// Session settings applied to session options, and the configured creation of `OrtInfer`.

#include "ostrel-ocr-core/core/inference/session_settings.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "ostrel-ocr-core/utils/diagnostics.hpp"

#include "ort_session.hpp"
#include "session_builder.hpp"
#include "utils/overloaded.hpp"

namespace ostrel::ocr {
namespace {

using detail::Overloaded;
using Request = ExecutionProviderRequest;

// Saturates instead of wrapping: a count of 3000000000 becomes 2147483647, where a bare cast could
// hand the runtime a negative thread count. Zero passes through unchanged.
int to_int(std::size_t count) {
    return static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
}

// The runtime's values of the levels; level 4 is all optimisations.
int runtime_optimization_level(OptimizationLevel level) {
    switch (level) {
        case OptimizationLevel::DisableAll: return 0;
        case OptimizationLevel::Basic: return 1;
        case OptimizationLevel::Extended: return 2;
        case OptimizationLevel::Layout: return 3;
        case OptimizationLevel::All: return 99;
    }
    // Reached only by a value outside the enumerators, which is then treated like `All`; the
    // switch has no default of its own.
    return 99;
}

// The fixed refusal of a provider that is not built in; nothing for the CPU provider.
std::optional<std::string> refusal(const Request& request) {
    // The visit needs a callable for every alternative of the request. Each lambda spells out its
    // return type because `std::visit` wants one common type, while the bodies return `nullopt` or
    // a string literal.
    return std::visit(Overloaded{
                          [](const Request::Cpu&) -> std::optional<std::string> { return std::nullopt; },
                          [](const Request::Cuda&) -> std::optional<std::string> {
                              return "CUDA execution provider requested but cuda feature is not enabled";
                          },
                          [](const Request::DirectMl&) -> std::optional<std::string> {
                              return "DirectML execution provider requested but directml feature is not enabled";
                          },
                          [](const Request::OpenVino&) -> std::optional<std::string> {
                              return "OpenVINO execution provider requested but openvino feature is not enabled";
                          },
                          [](const Request::TensorRt&) -> std::optional<std::string> {
                              return "TensorRT execution provider requested but tensorrt feature is not enabled";
                          },
                          [](const Request::CoreMl&) -> std::optional<std::string> {
                              return "CoreML execution provider requested but coreml feature is not enabled";
                          },
                          [](const Request::WebGpu&) -> std::optional<std::string> {
                              return "WebGPU execution provider requested but webgpu feature is not enabled";
                          },
                      },
                      request.value);
}

// The runtime takes C strings, so text with a nul inside would be cut short there without notice.
// The position reported is a zero-based byte offset: for the bytes a, b, nul, c it is 2.
std::optional<OrtError> nul_byte_error(const std::string& text) {
    const std::size_t at = text.find('\0');
    if (at == std::string::npos) return std::nullopt;
    return OrtError(
        ort_error_fail,
        fmt::format("Attempted to pass invalid string to C: nul byte found in provided data at position: {}", at));
}

// Entries go in by key order and the first failure ends the loop, so those before it stay set on
// `options`.
std::optional<OrtError> add_config_entries(const ort::Api& api, OrtSessionOptions* options,
                                           const std::map<std::string, std::string>& entries) {
    for (const auto& [key, value] : entries) {
        // This key is not passed to the runtime; `add_execution_providers` reads it instead.
        if (key == coreml_config_key) continue;
        if (auto error = nul_byte_error(key)) return error;
        if (auto error = nul_byte_error(value)) return error;
        if (auto error = ort::take_status(api, api.AddSessionConfigEntry(options, key.c_str(), value.c_str())))
            return error;
    }
    return std::nullopt;
}

// Works in two passes: every request is checked before the options are touched, so the list CPU,
// CUDA ends with the CUDA refusal and no provider appended. `settings.execution_providers` must
// hold a value, as it is dereferenced unchecked; `build_ort_session` sees to that.
std::optional<OrtError> add_execution_providers(const ort::Runtime& rt, OrtSessionOptions* options,
                                                const SessionSettings& settings) {
    // The CoreML entry is parsed only to reject a malformed one; the parsed result is dropped.
    if (settings.session_config_entries) {
        auto entry = settings.session_config_entries->find(std::string(coreml_config_key));
        if (entry != settings.session_config_entries->end())
            if (auto config = parse_coreml_config(entry->second); !config) {
                const auto* invalid = config.error().as<OcrError::ConfigError>();
                return OrtError(ort_error_fail, fmt::format("invalid CoreML session configuration: {}",
                                                            invalid ? invalid->message : config.error().display()));
            }
    }
    std::size_t cpu_requests = 0;
    for (const Request& request : *settings.execution_providers) {
        if (auto refused = refusal(request)) return OrtError(ort_error_fail, *refused);
        // Only CPU requests get here, since `refusal` answers for all the other kinds. An empty
        // list leaves the count at zero, and the arena setting is then not touched.
        ++cpu_requests;
    }
    // The CPU provider without its memory arena; a registration that fails is skipped.
    for (std::size_t i = 0; i < cpu_requests; ++i) {
        // The returned error is dropped on purpose, but the call still has to go through
        // `take_status`, which releases the status.
        ort::take_status(rt.api, rt.api.DisableCpuMemArena(options));
        // The 0 tells the provider not to use an arena, in line with the call before it.
        if (rt.append_cpu_provider) ort::take_status(rt.api, rt.append_cpu_provider(options, 0));
    }
    return std::nullopt;
}

}  // namespace

// Each step runs only while `error` is empty, so the first refusal skips the rest and leaves
// `options` partly set. A setting without a value makes no call, which keeps what the options
// already had.
std::optional<OrtError> build_ort_session(const ort::Runtime& rt, OrtSessionOptions* options,
                                          const SessionSettings& settings) {
    const ort::Api& api = rt.api;
    auto step = [&](OrtStatus* status) { return ort::take_status(api, status); };
    // One of the two counts is enough to ask for threads of the session's own: intra 4 with inter
    // unset gives true. With neither, the session goes on the environment's shared pool.
    std::optional<OrtError> error = ort::choose_session_threads(
        rt, options, settings.intra_threads.has_value() || settings.inter_threads.has_value());
    if (!error && settings.intra_threads)
        error = step(api.SetIntraOpNumThreads(options, to_int(*settings.intra_threads)));
    if (!error && settings.inter_threads)
        error = step(api.SetInterOpNumThreads(options, to_int(*settings.inter_threads)));
    if (!error && settings.parallel_execution)
        error = step(api.SetSessionExecutionMode(options, *settings.parallel_execution ? 1 : 0));
    if (!error && settings.optimization_level)
        error = step(
            api.SetSessionGraphOptimizationLevel(options, runtime_optimization_level(*settings.optimization_level)));
    // Severities end at 4 (fatal), so 7 is sent as 4; capping before the cast also keeps a huge
    // unsigned value from turning negative.
    if (!error && settings.log_severity_level)
        error = step(api.SetSessionLogSeverityLevel(
            options, static_cast<int>(std::min<std::uint32_t>(*settings.log_severity_level, 4))));
    if (!error && settings.log_verbosity_level)
        error = step(api.SetSessionLogVerbosityLevel(options, *settings.log_verbosity_level));
    if (!error && settings.memory_pattern)
        error = step(*settings.memory_pattern ? api.EnableMemPattern(options) : api.DisableMemPattern(options));
    if (!error && settings.session_config_entries)
        error = add_config_entries(api, options, *settings.session_config_entries);
    if (!error && settings.execution_providers) error = add_execution_providers(rt, options, settings);
    return error;
}

// Acts on the environment of the whole process, and only when the model name, the session settings
// and a provider list are all present.
void apply_formulanet_cuda_workaround(const OrtInferConfig& config) {
    if (!config.model_name || !config.session || !config.session->execution_providers) return;
    // Lowercases a copy, ASCII letters only and whatever the locale, so "PP-FormulaNet" matches as
    // "pp-formulanet".
    std::string name = *config.model_name;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    if (name.find("formulanet") == std::string::npos) return;
    const auto& providers = *config.session->execution_providers;
    // A TensorRT request counts as well as a CUDA one.
    const bool cuda = std::any_of(providers.begin(), providers.end(), [](const Request& r) {
        return std::holds_alternative<Request::Cuda>(r.value) || std::holds_alternative<Request::TensorRt>(r.value);
    });
    if (!cuda) return;
    // The variable is looked at once per process, by the first configuration that gets this far;
    // later ones skip the block.
    static std::once_flag once;
    std::call_once(once, [] {
        // A value set from outside wins, even an empty one, because `getenv` returns null only for
        // an absent variable.
        if (std::getenv("CUDA_LAUNCH_BLOCKING")) return;
        setenv("CUDA_LAUNCH_BLOCKING", "1", 0);
        emit_diagnostic(DiagnosticLevel::Info,
                        "set CUDA_LAUNCH_BLOCKING=1 to work around onnxruntime#4829 (PP-FormulaNet CUDA Loop race)");
    });
}

// The workaround comes first so that the variable is set before any session exists. The arena flag
// must agree with what `add_execution_providers` does: a list holding the CPU provider disables
// the arena and gives false, while a missing or empty list leaves it on and gives true, so runs
// shrink it.
std::expected<OrtInfer, OcrError> create_ort_infer_with_config(const OrtInferConfig& config, const ModelSource& source,
                                                               std::optional<std::string> input_name) {
    apply_formulanet_cuda_workaround(config);
    return create_configured_infer(
        source, std::move(input_name), config.model_name.value_or("unknown_model"),
        "check device/EP configuration and model file",
        [&config](const ort::Runtime& rt, OrtSessionOptions* options) -> std::optional<OrtError> {
            // Settings that are present replace the default options entirely; the two are not
            // merged.
            if (config.session) return build_ort_session(rt, options, *config.session);
            return ort::default_session_options(rt, options);
        },
        // Requested providers (only the CPU's gets past the checks) turn the CPU arena off.
        !(config.session && config.session->execution_providers && !config.session->execution_providers->empty()));
}

}  // namespace ostrel::ocr
