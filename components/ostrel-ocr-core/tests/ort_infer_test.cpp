// Loading models into `OrtInfer` and running them on the real runtime, with the real detector
// and recogniser and with small stub models.

#include "ostrel-ocr-core/core/inference/ort_infer.hpp"

#include <fstream>
#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "velkora-test-support/temp_folder.hpp"

#include "test_models.hpp"

namespace ostrel::ocr {
namespace {

// Loads models into `OrtInfer` from paths and from bytes, runs them on the real runtime, and
// checks results, error texts and locking. `load` turns a failed load into an exception, so a test
// that studies load errors calls `create_ort_infer` itself. Inputs are arrays lent as views inside
// `NamedInput`, so each array has to outlive the run. Results come back either as owned outputs
// from `run_ort_inference` or as a view handed to a consumer by `run_ort_with_first_output`. The
// last tests share one model between threads and between pool tasks.
ModelBytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
    return bytes;
}

// Throws on failure, so a test using it ends with the formatted load error instead of going on
// with an unusable model. The value is moved out of the `expected`, and the caller owns it.
OrtInfer load(const ModelSource& source) {
    auto infer = create_ort_infer(source);
    if (!infer) throw std::runtime_error(format_ocr_error(infer.error()));
    return std::move(*infer);
}

class OrtInferTest : public ::testing::Test {
protected:
    // GoogleTest runs this before each test, so the runtime is ready before a model is created. It
    // also means the call is repeated within one process.
    void SetUp() override { testing::load_runtime(); }
};

TEST_F(OrtInferTest, DetectorFromPathAndFromBytes) {
    const Array input = Array::zeros({1, 3, 64, 64});
    // Both kinds of source go through the same checks, so a model loaded from bytes has to behave
    // exactly like one loaded from its path.
    for (const ModelSource& source :
         {ModelSource(testing::detector_model()), ModelSource(read_file(testing::detector_model()))}) {
        OrtInfer infer = load(source);
        EXPECT_EQ(infer.input_name(), "x");
        EXPECT_EQ(infer.model_name(), "unknown_model");
        EXPECT_EQ(infer.session_count(), 1u);
        const NamedInput inputs[] = {{infer.input_name(), input.view()}};
        auto outputs = run_ort_inference(infer, inputs);
        ASSERT_TRUE(outputs.has_value()) << format_ocr_error(outputs.error());
        ASSERT_EQ(outputs->size(), 1u);
        // `get_if` gives null for another element type, so a wrong type becomes a test failure and
        // not a thrown exception.
        const auto* map = std::get_if<OutputTensor::F32>(&(*outputs)[0].tensor.value);
        ASSERT_NE(map, nullptr);
        // The map has one channel and keeps the input's height and width: 64 × 64 in, 64 × 64 out,
        // which is 4096 values.
        EXPECT_EQ(map->shape, (std::vector<std::int64_t>{1, 1, 64, 64}));
        EXPECT_EQ(map->data.size(), 64u * 64u);
    }
    // A model from memory has no path, so the byte count stands in its place. The number is the
    // size of the detector file; replacing that file means changing it here.
    EXPECT_EQ(load(read_file(testing::detector_model())).model_path(), "<in-memory: 4745517 bytes>");
    EXPECT_EQ(load(testing::detector_model()).model_path(), testing::detector_model().string());
    EXPECT_EQ(load(testing::detector_model()).debug(), "OrtInfer { sessions: 1, input_name: \"x\", model_path: \"" +
                                                           testing::detector_model().string() +
                                                           "\", model_name: \"unknown_model\" }");
}

TEST_F(OrtInferTest, GivenInputNameIsKept) {
    // Without a given name the same model reports "x". A differing name is therefore no load
    // failure, and it is the given one that is kept.
    auto infer = create_ort_infer(testing::detector_model(), "image");
    ASSERT_TRUE(infer.has_value());
    EXPECT_EQ(infer->input_name(), "image");
}

TEST_F(OrtInferTest, LoadFailures) {
    const std::string missing = "/nonexistent/model.onnx";
    auto from_missing = create_ort_infer(std::filesystem::path(missing));
    ASSERT_FALSE(from_missing.has_value());
    EXPECT_EQ(format_ocr_error(from_missing.error()),
              "model load failed for '" + missing +
                  "': failed to create ONNX session; suggested fix: verify model path and compatibility with "
                  "selected execution providers");
    // `source` reaches the error beneath the formatted one. The cast gives null for another error
    // class, which the next check catches before `cause` is used.
    const auto* cause = dynamic_cast<const OrtError*>(source(from_missing.error()));
    ASSERT_NE(cause, nullptr);
    EXPECT_EQ(cause->code(), 3);
    EXPECT_EQ(cause->message(), "File at `" + missing + "` does not exist");

    // A path that is not UTF-8 reaches the message with replacement characters.
    auto from_bytes_path = create_ort_infer(std::filesystem::path("/nonexistent/\xFF.onnx"));
    ASSERT_FALSE(from_bytes_path.has_value());
    // The byte FF cannot occur in UTF-8 and turns into U+FFFD, written here as its three bytes EF
    // BF BD. The quotes are part of the search, so the whole path has to match.
    EXPECT_NE(format_ocr_error(from_bytes_path.error()).find("'/nonexistent/\xEF\xBF\xBD.onnx'"), std::string::npos);

    // The fixed seed gives the same 100 bytes on every run, so a failure here can be repeated.
    std::mt19937 random(7);
    auto noise = std::make_shared<std::vector<std::uint8_t>>(100);
    for (auto& b : *noise) b = static_cast<std::uint8_t>(random());
    auto from_noise = create_ort_infer(noise);
    ASSERT_FALSE(from_noise.has_value());
    // A failed load from bytes is labelled without a byte count, unlike `model_path()` of a model
    // that did load. Only the start of the text is compared.
    EXPECT_TRUE(
        format_ocr_error(from_noise.error())
            .starts_with("model load failed for '<in-memory model>': failed to create ONNX session; suggested fix: "));
    ASSERT_NE(source(from_noise.error()), nullptr);

    // Half a model file: the runtime's own text is the cause.
    velkora::testing::TempFolder folder;
    auto whole = read_file(testing::detector_model());
    // The view points into `whole` without copying, so `whole` must live until the write is done.
    // For the detector's 4745517 bytes the integer division keeps the first 2372758.
    const std::string half = folder.write(
        "half.onnx", std::string_view(reinterpret_cast<const char*>(whole->data()), whole->size() / 2));
    auto from_half = create_ort_infer(std::filesystem::path(half));
    ASSERT_FALSE(from_half.has_value());
    const Error* half_cause = source(from_half.error());
    ASSERT_NE(half_cause, nullptr);
    EXPECT_FALSE(half_cause->display().empty());
    // This file does exist, so the missing-file text would mean that the load had failed for the
    // wrong reason.
    EXPECT_EQ(half_cause->display().find("does not exist"), std::string::npos);
}

TEST_F(OrtInferTest, EmptyInputListFailsBeforeAnything) {
    OrtInfer infer = load(testing::detector_model());
    // The model itself loaded well, so the empty list is the only possible cause of the refusal.
    // The message names no model, unlike a failure of the run itself.
    auto outputs = run_ort_inference(infer, {});
    ASSERT_FALSE(outputs.has_value());
    EXPECT_EQ(format_ocr_error(outputs.error()), "invalid input: No inputs provided for inference");
}

TEST_F(OrtInferTest, RecogniserRefusesADetectorSizedInput) {
    OrtInfer infer = load(testing::recogniser_model());
    // The recogniser runs 48 high lines, as the good input further down shows; this one is 64 high
    // and makes the runtime fail.
    const Array input = Array::zeros({1, 3, 64, 64});
    const NamedInput inputs[] = {{"x", input.view()}};
    auto outputs = run_ort_inference(infer, inputs);
    ASSERT_FALSE(outputs.has_value());
    EXPECT_EQ(format_ocr_error(outputs.error()),
              "model 'unknown_model' inference failed: forward_pass on batch[0] with input shape [1, 3, 64, 64]");
    // The formatted text gives the shape but not the input names. Those are only in `context`, so
    // the error is opened as its own kind.
    const auto* failure = outputs.error().as<OcrError::ModelInference>();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->context, "ONNX Runtime inference failed with inputs: x");
    ASSERT_NE(source(outputs.error()), nullptr);
    // The failure changed nothing: a good input runs.
    const Array line = Array::zeros({1, 3, 48, 320});
    const NamedInput good[] = {{"x", line.view()}};
    EXPECT_TRUE(run_ort_inference(infer, good).has_value());
}

TEST_F(OrtInferTest, OutputsByElementType) {
    // The values are picked for the conversion to integers: two have fractions, one of them
    // negative, and -70000 does not fit into 16 bits.
    const Array input = *Array::from_shape_vec({1, 4}, {1.5f, -2.5f, 3.0f, -70000.0f});
    const NamedInput inputs[] = {{"x", input.view()}};

    // The loaded model is a temporary that is gone after this statement, so the outputs read below
    // must own their data.
    auto two = run_ort_inference(load(testing::fixture("two_outputs.onnx")), inputs);
    ASSERT_TRUE(two.has_value()) << format_ocr_error(two.error());
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[0].name, "y");
    EXPECT_EQ(std::get<OutputTensor::F32>((*two)[0].tensor.value).data,
              (std::vector<float>{1.5f, -2.5f, 3.0f, -70000.0f}));
    EXPECT_EQ((*two)[1].name, "z");
    const auto& widened = std::get<OutputTensor::I64>((*two)[1].tensor.value);
    EXPECT_EQ(widened.shape, (std::vector<std::int64_t>{1, 4}));
    // Fractions are cut off towards zero: -2.5 becomes -2, where rounding down would give -3.
    EXPECT_EQ(widened.data, (std::vector<std::int64_t>{1, -2, 3, -70000}));

    // Each of these models has an output `y` of an element type that is not converted, so the run
    // ends in an error instead of altered values.
    for (const char* model : {"u8_output.onnx", "f16_output.onnx"}) {
        auto refused = run_ort_inference(load(testing::fixture(model)), inputs);
        ASSERT_FALSE(refused.has_value()) << model;
        EXPECT_EQ(format_ocr_error(refused.error()),
                  "invalid input: Model 'unknown_model': Unsupported output type for tensor 'y'. Only f32, i64, and "
                  "i32 are supported.");
    }
}

TEST_F(OrtInferTest, SeveralNamedInputs) {
    OrtInfer infer = load(testing::fixture("two_inputs.onnx"));
    const Array x = *Array::from_shape_vec({1, 4}, {1, 2, 3, 4});
    // The model multiplies element by element: 1 × 2 = 2, 2 × 2 = 4, 3 × 0.5 = 1.5 and 4 × -1 =
    // -4.
    const Array scale = *Array::from_shape_vec({1, 4}, {2, 2, 0.5f, -1});
    const NamedInput inputs[] = {{"x", x.view()}, {"scale", scale.view()}};
    auto outputs = run_ort_inference(infer, inputs);
    ASSERT_TRUE(outputs.has_value()) << format_ocr_error(outputs.error());
    EXPECT_EQ(std::get<OutputTensor::F32>((*outputs)[0].tensor.value).data, (std::vector<float>{2, 4, 1.5f, -4}));

    // "scale" is a real input name and "bogus" is not. The context lists both in the order given,
    // so the caller sees everything that was passed.
    const NamedInput misnamed[] = {{"scale", x.view()}, {"bogus", scale.view()}};
    auto failed = run_ort_inference(infer, misnamed);
    ASSERT_FALSE(failed.has_value());
    const auto* failure = failed.error().as<OcrError::ModelInference>();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->context, "ONNX Runtime inference failed with inputs: scale, bogus");
}

TEST_F(OrtInferTest, ArrayViewsThatAreNotContiguousAreRefused) {
    const Array wide = Array::zeros({4, 10});
    // Taking part of each 10 wide row leaves gaps between the rows, so no single run of memory
    // holds the view. Whole rows, cut along axis 0 below, stay in one run.
    auto column = array_to_tensor_ref(wide.view().slice(1, 2, 5));
    ASSERT_FALSE(column.has_value());
    EXPECT_EQ(format_ocr_error(column.error()), "invalid input: Array2 tensor is not contiguous in memory");
    EXPECT_TRUE(array_to_tensor_ref(wide.view().slice(0, 1, 2)).has_value());
    const Array four = Array::zeros({1, 3, 8, 8});
    EXPECT_FALSE(array_to_tensor_ref(four.view().slice(3, 0, 4)).has_value());
    // A cut along axis 1 stays in one run here because the axis before it has length 1.
    EXPECT_TRUE(array_to_tensor_ref(four.view().slice(1, 0, 0)).has_value());
}

TEST_F(OrtInferTest, FirstOutputIsLentToTheConsumer) {
    OrtInfer infer = load(testing::recogniser_model());
    const Array line = Array::zeros({1, 3, 48, 320});
    auto classes = run_ort_with_first_output<std::int64_t>(
        infer, line.view(), [](const FirstOutputView& view) -> std::expected<std::int64_t, OcrError> {
            // The rank is checked first because `shape[2]` is read at the end. The product of the
            // axes must then equal the number of values lent.
            if (view.shape.size() != 3) return std::unexpected(OcrError::invalid_input("rank"));
            std::int64_t count = 1;
            for (auto d : view.shape) count *= d;
            if (static_cast<std::size_t>(count) != view.data.size())
                return std::unexpected(OcrError::invalid_input("size"));
            return view.shape[2];
        });
    ASSERT_TRUE(classes.has_value()) << format_ocr_error(classes.error());
    EXPECT_EQ(*classes, 6625);

    // The consumer's own error comes back unchanged, with no model name or inference text wrapped
    // around it.
    auto refused = run_ort_with_first_output<int>(infer, line.view(),
                                                  [](const FirstOutputView&) -> std::expected<int, OcrError> {
                                                      return std::unexpected(OcrError::invalid_input("shape"));
                                                  });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(format_ocr_error(refused.error()), "invalid input: shape");
    // A consumer's error leaves the lock whole.
    EXPECT_TRUE(
        run_ort_with_first_output<int>(infer, line.view(), [](const FirstOutputView&) -> std::expected<int, OcrError> {
            return 1;
        }).has_value());
}

TEST_F(OrtInferTest, AnExceptionUnderTheLockBreaksItForGood) {
    OrtInfer infer = load(testing::detector_model());
    const Array input = Array::zeros({1, 3, 32, 32});
    // The exception does not reach the caller: it is caught and returned as an error whose debug
    // text keeps the original message.
    auto thrown = run_ort_with_first_output<int>(
        infer, input.view(),
        [](const FirstOutputView&) -> std::expected<int, OcrError> { throw std::runtime_error("consumer bug"); });
    ASSERT_FALSE(thrown.has_value());
    EXPECT_NE(thrown.error().debug().find("consumer bug"), std::string::npos);
    const NamedInput inputs[] = {{"x", input.view()}};
    // The input is a valid one, so only the broken lock can refuse it. Two rounds show that the
    // first refusal does not repair the lock.
    for (int i = 0; i < 2; ++i) {
        auto later = run_ort_inference(infer, inputs);
        ASSERT_FALSE(later.has_value());
        EXPECT_EQ(format_ocr_error(later.error()),
                  "invalid input: Model 'unknown_model': Failed to acquire session lock for session 0/1");
    }
}

TEST_F(OrtInferTest, TwoThreadsShareOneModel) {
    OrtInfer infer = load(testing::detector_model());
    // Failures are counted and checked after the joins, because a fatal assertion inside the
    // lambda would only leave the lambda. Each thread has its own vector and counter, so the model
    // is the only thing shared.
    auto worker = [&infer](float value, std::vector<float>& first_values, int& failures) {
        Array input = Array::zeros({1, 3, 32, 32});
        for (float& v : input.values()) v = value;
        const NamedInput inputs[] = {{"x", input.view()}};
        for (int i = 0; i < 50; ++i) {
            auto outputs = run_ort_inference(infer, inputs);
            if (!outputs) {
                ++failures;
                continue;
            }
            first_values.push_back(std::get<OutputTensor::F32>((*outputs)[0].tensor.value).data[0]);
        }
    };
    std::vector<float> dark, bright;
    int dark_failures = 0, bright_failures = 0;
    // `std::thread` copies its arguments, so the vectors and counters need `std::ref` to bind to
    // the worker's reference parameters.
    std::thread a(worker, -2.0f, std::ref(dark), std::ref(dark_failures));
    std::thread b(worker, 2.0f, std::ref(bright), std::ref(bright_failures));
    // Both joins must come before the results are read; until then the workers may still be
    // writing to them.
    a.join();
    b.join();
    EXPECT_EQ(dark_failures + bright_failures, 0);
    ASSERT_EQ(dark.size(), 50u);
    ASSERT_EQ(bright.size(), 50u);
    // Each thread sees only its own input's result, the same every time.
    for (float v : dark) EXPECT_EQ(v, dark[0]);
    for (float v : bright) EXPECT_EQ(v, bright[0]);
}

TEST_F(OrtInferTest, PoolTasksWhoseConsumersUseThePool) {
    // Runs started from pool tasks, each consumer spreading work over the pool while its session
    // is locked: a thread waiting inside a consumer must not pick up another run of the same model.
    OrtInfer infer = load(testing::detector_model());
    // One input serves all the tasks, which only read it through views.
    const Array input = Array::zeros({1, 3, 32, 32});
    std::atomic<int> done{0};
    tbb::parallel_for(0, 16, [&](int) {
        auto sum = run_ort_with_first_output<double>(
            infer, input.view(), [](const FirstOutputView& view) -> std::expected<double, OcrError> {
                // The small grain of 16 cuts the values into many pieces, which gives waiting
                // threads a chance to look for other work. If one took an outer task, it would
                // wait for a session that it holds itself.
                return tbb::parallel_reduce(
                    tbb::blocked_range<std::size_t>(0, view.data.size(), 16), 0.0,
                    [&](const tbb::blocked_range<std::size_t>& r, double acc) {
                        // One call may continue a sum begun on another range, so the loop adds to
                        // `acc` and does not start from zero.
                        for (std::size_t i = r.begin(); i != r.end(); ++i) acc += view.data[i];
                        return acc;
                    },
                    std::plus<>());
            });
        // Tasks finish on several threads, hence the atomic. A failed run adds nothing, so the
        // total of 16 also proves that no run failed.
        if (sum) done.fetch_add(1);
    });
    EXPECT_EQ(done.load(), 16);
}

}  // namespace
}  // namespace ostrel::ocr
