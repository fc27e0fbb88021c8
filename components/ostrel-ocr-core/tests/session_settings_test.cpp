// Session settings applied to real runtime options, the refused providers, the CoreML options'
// JSON, and the configured creation of models.

#include "ostrel-ocr-core/core/inference/session_settings.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "ostrel-ocr-core/utils/diagnostics.hpp"
#include "velkora-test-support/scoped_env.hpp"

#include "core/inference/session_builder.hpp"
#include "test_models.hpp"

namespace ostrel::ocr {
namespace {

using Request = ExecutionProviderRequest;

// Gives each test its own runtime options object: settings go onto it through build(), and entry()
// reads back what the runtime then holds. The tests therefore check the effect on real options,
// not on a mock.
class SessionSettingsTest : public ::testing::Test {
protected:
    // The load must come first, since bound_runtime() is asked for the runtime it bound. A fatal
    // failure inside load_runtime() returns only from that helper, so the null check is what stops
    // SetUp before rt_ is dereferenced.
    void SetUp() override {
        testing::load_runtime();
        rt_ = ort::bound_runtime();
        ASSERT_NE(rt_, nullptr);
        OrtSessionOptions* raw = nullptr;
        ASSERT_FALSE(ort::take_status(rt_->api, rt_->api.CreateSessionOptions(&raw)));
        options_.reset(raw);
    }

    // The stored value of a key, or nullopt when the key is absent or a call fails. An entry set
    // to an empty text still gives an engaged, empty string, so tests can tell it from an absent
    // one.
    std::optional<std::string> entry(const char* key) const {
        int present = 0;
        if (ort::take_status(rt_->api, rt_->api.HasSessionConfigEntry(options_.get(), key, &present)) || !present)
            return std::nullopt;
        std::size_t size = 0;
        // With a null buffer the runtime only reports the size it needs; the second call then
        // fills a buffer of that size.
        ort::take_status(rt_->api, rt_->api.GetSessionConfigEntry(options_.get(), key, nullptr, &size));
        std::string value(size, '\0');
        if (ort::take_status(rt_->api, rt_->api.GetSessionConfigEntry(options_.get(), key, value.data(), &size)))
            return std::nullopt;
        // The value "0" is reported as size 2 and cut to 1; without the cut, comparisons with
        // plain text would fail on the extra NUL. The test for zero keeps the subtraction from
        // wrapping around.
        value.resize(size > 0 ? size - 1 : 0);  // the size counts the terminating NUL
        return value;
    }

    // Returns nullopt on success. The settings are applied to options_, which lives for the whole
    // test, so a second build() in one test works on options the first has already changed.
    std::optional<OrtError> build(const SessionSettings& settings) {
        return build_ort_session(*rt_, options_.get(), settings);
    }

    const ort::Runtime* rt_ = nullptr;
    // The deleter captures nothing and asks for the bound runtime at release, so the runtime must
    // still be bound when the fixture is destroyed.
    ort::Handle<OrtSessionOptions> options_{
        nullptr, [](OrtSessionOptions* o) { ort::bound_runtime()->api.ReleaseSessionOptions(o); }};
};

// The CoreML key travels in the same map as the runtime's own entries but must be held back, while
// its neighbours arrive unchanged.
TEST_F(SessionSettingsTest, ConfigEntriesReachTheRuntimeExceptCoreMl) {
    SessionSettings settings;
    settings.session_config_entries = std::map<std::string, std::string>{{"session.intra_op.allow_spinning", "0"},
                                                                         {"session.use_env_allocators", "1"},
                                                                         {std::string(coreml_config_key), "{}"}};
    settings.execution_providers = std::vector<Request>{{Request::Cpu{}}};
    settings.intra_threads = 2;
    settings.optimization_level = OptimizationLevel::All;
    // Outside the runtime's severity levels, which run from 0 to 4; the build must succeed all the
    // same.
    settings.log_severity_level = 7;
    settings.memory_pattern = false;
    settings.parallel_execution = true;
    ASSERT_FALSE(build(settings).has_value());
    EXPECT_EQ(entry("session.intra_op.allow_spinning"), "0");
    EXPECT_EQ(entry("session.use_env_allocators"), "1");
    EXPECT_EQ(entry(coreml_config_key.data()), std::nullopt);
}

// Threads a session has of its own never spin while they wait, unless its entries say so.
TEST_F(SessionSettingsTest, OwnThreadsDoNotSpin) {
    SessionSettings settings;
    settings.intra_threads = 2;
    ASSERT_FALSE(build(settings).has_value());
    EXPECT_EQ(entry("session.intra_op.allow_spinning"), "0");
    EXPECT_EQ(entry("session.inter_op.allow_spinning"), "0");

    // Fresh options, so that the second build does not start with the entries the first one left.
    OrtSessionOptions* raw = nullptr;
    ASSERT_FALSE(ort::take_status(rt_->api, rt_->api.CreateSessionOptions(&raw)));
    options_.reset(raw);
    settings.session_config_entries = std::map<std::string, std::string>{{"session.intra_op.allow_spinning", "1"}};
    ASSERT_FALSE(build(settings).has_value());
    // An explicit entry wins over the "0" that the same thread count produced above.
    EXPECT_EQ(entry("session.intra_op.allow_spinning"), "1");
}

// Each refused provider is listed after the CPU, so a usable provider earlier in the list must not
// hide the refusal.
TEST_F(SessionSettingsTest, ProvidersOtherThanCpuAreRefused) {
    const std::pair<Request, const char*> cases[] = {
        {{Request::Cuda{}}, "CUDA execution provider requested but cuda feature is not enabled"},
        {{Request::DirectMl{}}, "DirectML execution provider requested but directml feature is not enabled"},
        {{Request::OpenVino{}}, "OpenVINO execution provider requested but openvino feature is not enabled"},
        {{Request::TensorRt{}}, "TensorRT execution provider requested but tensorrt feature is not enabled"},
        {{Request::CoreMl{}}, "CoreML execution provider requested but coreml feature is not enabled"},
        {{Request::WebGpu{}}, "WebGPU execution provider requested but webgpu feature is not enabled"},
    };
    // All turns share one options object: a refused build must not keep the later ones from giving
    // their own answer.
    for (const auto& [request, text] : cases) {
        SessionSettings settings;
        settings.execution_providers = std::vector<Request>{{Request::Cpu{}}, request};
        auto error = build(settings);
        ASSERT_TRUE(error.has_value()) << text;
        EXPECT_EQ(error->code(), 1);
        EXPECT_EQ(error->message(), text);
    }
    SessionSettings empty;
    // An engaged but empty list, unlike a list left unset; it requests nothing and is accepted.
    empty.execution_providers = std::vector<Request>{};
    EXPECT_FALSE(build(empty).has_value());
}

// "[1]" is well-formed JSON but no valid CoreML configuration. Without a provider list it goes
// unnoticed; listing the CPU alone is enough to have it checked, although CoreML itself is not
// requested.
TEST_F(SessionSettingsTest, BadCoreMlOptionsFailOnlyWhenProvidersAreListed) {
    SessionSettings settings;
    settings.session_config_entries = std::map<std::string, std::string>{{std::string(coreml_config_key), "[1]"}};
    EXPECT_FALSE(build(settings).has_value());
    settings.execution_providers = std::vector<Request>{{Request::Cpu{}}};
    auto error = build(settings);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), 1);
    EXPECT_TRUE(error->message().starts_with("invalid CoreML session configuration: ")) << error->message();
}

TEST_F(SessionSettingsTest, NulBytesInEntriesAreRefused) {
    SessionSettings settings;
    // The explicit length 4 keeps the NUL and the "c" after it; built from the bare literal, the
    // key would end at "ab" and be valid.
    settings.session_config_entries = std::map<std::string, std::string>{{std::string("ab\0c", 4), "1"}};
    auto error = build(settings);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->message().starts_with("Attempted to pass invalid string to C: ")) << error->message();
    // The message gives the position of the NUL, index 2 in "ab\0c".
    EXPECT_NE(error->message().find('2'), std::string::npos);
}

// Takes the settings through the public creation function: a session that runs, a refused
// provider, and a file that does not exist.
TEST_F(SessionSettingsTest, ConfiguredCreation) {
    OrtInferConfig config;
    config.model_name = "PP-OCRv4_mobile_det";
    config.session = SessionSettings{};
    config.session->execution_providers = std::vector<Request>{{Request::Cpu{}}};
    config.session->intra_threads = 1;
    config.session->optimization_level = OptimizationLevel::All;
    auto infer = create_ort_infer_with_config(config, testing::detector_model());
    ASSERT_TRUE(infer.has_value()) << format_ocr_error(infer.error());
    EXPECT_EQ(infer->model_name(), "PP-OCRv4_mobile_det");
    const Array input = Array::zeros({1, 3, 32, 32});
    const NamedInput inputs[] = {{"x", input.view()}};
    EXPECT_TRUE(run_ort_inference(*infer, inputs).has_value());

    // The same configuration with one more provider, so the refusal can come only from that
    // addition. Its text arrives without a model load prefix, as a Session error.
    config.session->execution_providers->push_back({Request::Cuda{}});
    auto refused = create_ort_infer_with_config(config, testing::detector_model());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(format_ocr_error(refused.error()), "CUDA execution provider requested but cuda feature is not enabled");
    EXPECT_NE(refused.error().as<OcrError::Session>(), nullptr);

    // With neither a model name nor settings, the message identifies the model by its path.
    auto missing = create_ort_infer_with_config(OrtInferConfig{}, std::filesystem::path("/nonexistent.onnx"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(format_ocr_error(missing.error()),
              "model load failed for '/nonexistent.onnx': failed to create ONNX session; suggested fix: check "
              "device/EP configuration and model file");
}

// An object may name some of the fields; an array must give all seven by position, so seven nulls
// pass and six fail. An enum value is a string or an object whose one key holds null.
TEST(CoreMlConfigTest, JsonForms) {
    struct Case {
        const char* json;
        bool valid;
    };
    // Unknown keys are accepted whatever they hold, but a repeated key is refused at every depth
    // tried here, even inside the value of an unknown key.
    const Case cases[] = {
        {"{}", true},
        {R"({"compute_units": "CPUOnly", "model_format": null, "unknown": [1, 2]})", true},
        {R"({"compute_units": {"CPUAndGPU": null}, "specialization_strategy": "FastPrediction"})", true},
        {R"({"static_input_shapes": true, "model_cache_dir": "/tmp/c"})", true},
        {"[null, null, null, null, null, null, null]", true},
        {R"(["All", "MLProgram", false, "Default", true, false, "/c"])", true},
        {"[1]", false},
        {"[null, null, null, null, null, null]", false},
        {R"({"compute_units": "GPU"})", false},
        {R"({"compute_units": {"CPUOnly": 1}})", false},
        {R"({"static_input_shapes": "yes"})", false},
        {R"({"model_format": "MLProgram", "model_format": "NeuralNetwork"})", false},
        {R"({"x": {"a": 1, "a": 2}})", false},
        {"{} trailing", false},
        {"5", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_coreml_config(c.json).has_value(), c.valid) << c.json;

    auto config = parse_coreml_config(R"({"compute_units": {"CPUAndGPU": null}, "profile_compute_plan": true})");
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->compute_units, OrtCoreMLConfig::ComputeUnits::CPUAndGPU);
    EXPECT_EQ(config->profile_compute_plan, true);
    // A field left out stays unset instead of taking a default.
    EXPECT_EQ(config->model_format, std::nullopt);
    const auto repeated = parse_coreml_config(R"({"a": 1, "a": 2})");
    const auto* invalid = repeated.error().as<OcrError::ConfigError>();
    ASSERT_NE(invalid, nullptr);
    EXPECT_NE(invalid->message.find("`a`"), std::string::npos);
}

// The calls build on each other: the first must change nothing, the second sets the variable and
// reports it, the third must stay silent.
TEST(FormulaNetWorkaroundTest, SetsTheVariableOncePerProcess) {
    // Starts without the variable, whatever the surrounding environment holds; otherwise the check
    // for null after the first call could fail.
    velkora::testing::ScopedEnv unset("CUDA_LAUNCH_BLOCKING", std::nullopt);
    DiagnosticCapture capture;
    OrtInferConfig config;
    config.model_name = "PP-FormulaNet-L";
    apply_formulanet_cuda_workaround(config);  // no settings: nothing
    EXPECT_EQ(std::getenv("CUDA_LAUNCH_BLOCKING"), nullptr);
    config.session = SessionSettings{};
    config.session->execution_providers = std::vector<Request>{{Request::Cuda{}}};
    apply_formulanet_cuda_workaround(config);
    ASSERT_NE(std::getenv("CUDA_LAUNCH_BLOCKING"), nullptr);
    EXPECT_STREQ(std::getenv("CUDA_LAUNCH_BLOCKING"), "1");
    config.model_name = "formulanet-s";
    apply_formulanet_cuda_workaround(config);
    const auto events = capture.events();
    // One event for the two calls with settings, though the model names differ.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, DiagnosticLevel::Info);
    EXPECT_EQ(events[0].text,
              "set CUDA_LAUNCH_BLOCKING=1 to work around onnxruntime#4829 (PP-FormulaNet CUDA Loop race)");
}

}  // namespace
}  // namespace ostrel::ocr
