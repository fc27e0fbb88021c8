#pragma once
// Session settings a model configuration may carry (threads, execution providers, log levels,
// runtime configuration entries, execution mode, memory pattern, graph optimisation), and the
// creation of an `OrtInfer` with them. Only the CPU execution provider is built in.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/core/inference/ort_infer.hpp"

namespace ostrel::ocr {

// Graph optimisation levels 0 to 4, from none to all.
enum class OptimizationLevel : std::uint8_t { DisableAll, Basic, Extended, Layout, All };

// The CoreML provider's options, read from JSON only to check them.
struct OrtCoreMLConfig {
    enum class ComputeUnits { All, CPUAndGPU, CPUAndNeuralEngine, CPUOnly };
    enum class ModelFormat { MLProgram, NeuralNetwork };
    enum class SpecializationStrategy { Default, FastPrediction };

    std::optional<ComputeUnits> compute_units;
    std::optional<ModelFormat> model_format;
    std::optional<bool> static_input_shapes;
    std::optional<SpecializationStrategy> specialization_strategy;
    std::optional<bool> allow_low_precision_accumulation_on_gpu;
    std::optional<bool> profile_compute_plan;
    std::optional<std::string> model_cache_dir;
};

// An object with any of the seven keys (unknown keys skipped, a repeated key an error, enums also
// as {"Name": null}) or an array of exactly seven values; the error is a configuration error whose
// message describes what is wrong.
std::expected<OrtCoreMLConfig, OcrError> parse_coreml_config(std::string_view json);

// The session configuration key under which the CoreML options travel; never passed on.
inline constexpr std::string_view coreml_config_key = "ostrel.internal.coreml_config";

// A requested execution provider. The options of the providers that are not built in are kept
// only for their callers; they are refused before anything reads them.
struct ExecutionProviderRequest {
    struct Cpu {};
    struct Cuda {
        std::optional<int> device_id;
    };
    struct DirectMl {
        std::optional<int> device_id;
    };
    struct OpenVino {
        std::optional<std::string> device_type;
    };
    struct TensorRt {
        std::optional<int> device_id;
    };
    struct CoreMl {
        OrtCoreMLConfig config;
    };
    struct WebGpu {};
    std::variant<Cpu, Cuda, DirectMl, OpenVino, TensorRt, CoreMl, WebGpu> value;
};

struct SessionSettings {
    std::optional<std::size_t> intra_threads;
    std::optional<std::size_t> inter_threads;
    std::optional<std::vector<ExecutionProviderRequest>> execution_providers;
    std::optional<std::uint32_t> log_severity_level;  // above 4 passes 4
    std::optional<std::int32_t> log_verbosity_level;
    std::optional<std::map<std::string, std::string>> session_config_entries;
    std::optional<bool> parallel_execution;
    std::optional<bool> memory_pattern;
    std::optional<OptimizationLevel> optimization_level;
};

// What `create_ort_infer_with_config` reads of a model's configuration.
struct OrtInferConfig {
    std::optional<SessionSettings> session;
    std::optional<std::string> model_name;
};

// Like `create_ort_infer`, with the configuration's settings (or log severity 3 without any) and
// model name; a failed load advises "check device/EP configuration and model file".
std::expected<OrtInfer, OcrError> create_ort_infer_with_config(const OrtInferConfig& config, const ModelSource& source,
                                                               std::optional<std::string> input_name = {});

// A stage configuration with a copy of the pipeline's settings in place of its own.
template <typename StageConfig>
StageConfig with_session_settings(StageConfig config, const SessionSettings& settings) {
    config.session = settings;
    return config;
}

// For a formula model ("formulanet" in its name, any case) with a CUDA or TensorRT request, sets
// CUDA_LAUNCH_BLOCKING=1 once per process unless it is set already. Never fails.
void apply_formulanet_cuda_workaround(const OrtInferConfig& config);

}  // namespace ostrel::ocr
