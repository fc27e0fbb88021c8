#pragma once
// One loaded ONNX model (`OrtInfer`) and its runs: named f32 inputs handed to the runtime without
// copying, outputs copied out once (f32, or 64- and 32-bit integers as i64), or the first output
// lent to a consumer for the run's duration. Several threads may run one model at once.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/utils/ndarray.hpp"
#include "velkora-expected/try.hpp"

struct OrtValue;
struct OrtSessionOptions;

namespace ostrel::ocr {

// Where a model comes from: a path in the system's own form, or the file's bytes shared with the
// caller (the creation holds one more reference only while it runs).
using ModelBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
using ModelSource = std::variant<std::filesystem::path, ModelBytes>;

// One input of a run: its name and a borrowed f32 array of 2, 3 or 4 dimensions.
struct NamedInput {
    std::string_view name;
    ArrayView array;
};

// An output copied out of the runtime; 32-bit integer outputs arrive as I64 with their sign.
struct OutputTensor {
    struct F32 {
        std::vector<std::int64_t> shape;
        std::vector<float> data;
    };
    struct I64 {
        std::vector<std::int64_t> shape;
        std::vector<std::int64_t> data;
    };
    std::variant<F32, I64> value;
};

struct NamedOutput {
    std::string name;
    OutputTensor tensor;
};

// The first output lent to a consumer: valid only during the consumer's call.
struct FirstOutputView {
    std::span<const std::int64_t> shape;
    std::span<const float> data;
};

class OrtInfer {
public:
    struct State;
    explicit OrtInfer(std::unique_ptr<State> state);
    ~OrtInfer();
    OrtInfer(OrtInfer&&) noexcept;
    OrtInfer& operator=(OrtInfer&&) noexcept;

    const std::string& input_name() const;
    const std::string& model_name() const;
    // The file's path text, or "<in-memory: N bytes>" for a model given as bytes.
    const std::string& model_path() const;
    std::size_t session_count() const;
    // For developers: "OrtInfer { sessions: 1, input_name: …, model_path: …, model_name: … }".
    std::string debug() const;

private:
    // The loaded sessions, for the component's own runs, which see State's definition.
    friend const State& state_of(const OrtInfer& infer);

    std::unique_ptr<State> state_;
};

// Loads a model with the default session (log severity 3, the runtime's defaults otherwise);
// input name "x" unless one is given, model name "unknown_model".
std::expected<OrtInfer, OcrError> create_ort_infer(const ModelSource& source,
                                                   std::optional<std::string> input_name = {});

// Runs the model on the inputs and copies out every declared output, in declaration order.
std::expected<std::vector<NamedOutput>, OcrError> run_ort_inference(const OrtInfer& infer,
                                                                    std::span<const NamedInput> inputs);

// Runs the model on one input named `input_name` and lends the first declared output, read as
// f32, to `consumer` while the run holds it; answers the consumer's result.
std::expected<void, OcrError> run_ort_with_first_output_view(
    const OrtInfer& infer, const ArrayView& input,
    const std::function<std::expected<void, OcrError>(const FirstOutputView&)>& consumer);

template <typename R, typename Consumer>
std::expected<R, OcrError> run_ort_with_first_output(const OrtInfer& infer, const ArrayView& input,
                                                     Consumer&& consumer) {
    std::optional<R> result;
    VELKORA_TRY_VOID(
        run_ort_with_first_output_view(infer, input, [&](const FirstOutputView& view) -> std::expected<void, OcrError> {
            std::expected<R, OcrError> value = consumer(view);
            if (!value) return std::unexpected(std::move(value.error()));
            result.emplace(std::move(*value));
            return {};
        }));
    return std::move(*result);
}

// The dimensions the model declares for output `index` (-1 for a dimension it leaves open);
// empty for an output that is not a tensor. `InvalidInput` when there is no such output.
std::expected<std::vector<std::int64_t>, OcrError> declared_output_shape(const OrtInfer& infer, std::size_t index);

// The model's declared input names in declaration order, read from its first session; empty
// without a session, with a broken one, or when the runtime refuses.
std::vector<std::string> model_input_names(const OrtInfer& infer);

// A runtime tensor over the memory of a caller's array (not owned, not copied).
class TensorRef {
public:
    explicit TensorRef(OrtValue* value) : value_(value) {}
    ~TensorRef();
    TensorRef(TensorRef&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    TensorRef& operator=(TensorRef&&) = delete;
    OrtValue* get() const { return value_; }

private:
    OrtValue* value_;
};

// The array as a tensor: not in standard layout → "Array{rank} tensor is not contiguous in
// memory"; refused by the runtime → "Failed to create Array{rank} TensorRef: …". The array must
// stay alive and unchanged while the tensor is used.
std::expected<TensorRef, OcrError> array_to_tensor_ref(const ArrayView& array);

// The dimensions of an input, as a failed run reports them.
std::vector<std::size_t> tensor_shape_dims(const ArrayView& array);

// The error of an input-tensor builder whose values cannot take their shape.
OcrError tensor_creation_error(std::string context, ShapeError error);

}  // namespace ostrel::ocr
