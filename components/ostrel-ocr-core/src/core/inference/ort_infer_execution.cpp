// Running `OrtInfer` models: input tensors over the caller's arrays, the run on the shared
// session, and the outputs copied out or lent to a consumer.

#include <exception>

#include <fmt/format.h>
#include <tbb/task_arena.h>

#include "velkora-expected/try.hpp"

#include "ort_session.hpp"

namespace ostrel::ocr {
namespace {

// `index` counts from zero, so the sole session of a model appears as "session 0/1".
OcrError abnormal_end(const OrtInfer::State& state, std::size_t index, std::string_view what) {
    return OcrError::Inference{state.model_name,
                               fmt::format("session {}/{} ended abnormally while locked", index, state.sessions.size()),
                               box_error(OpaqueError(std::string(what)))};
}

// Runs `body` on the next session, beside any other run of it. An exception that escapes `body`
// breaks the session for good and becomes an error here, at the component's boundary.
template <typename R, typename Body>
std::expected<R, OcrError> with_session(const OrtInfer::State& state, Body&& body) {
    // Must not be zero, because the next line takes a remainder by it.
    const std::size_t count = state.sessions.size();
    // Hands out sessions in turn: with two of them, successive calls get 0, 1, 0, 1. Relaxed order
    // is enough because the counter merely spreads the load and publishes no other data.
    const std::size_t index = state.next_session.fetch_add(1, std::memory_order_relaxed) % count;
    // Despite the name no lock is taken. Several threads may be inside the same session, which the
    // runtime's `Run` allows.
    SharedSession& locked = *state.sessions[index];
    // A broken session is refused rather than skipped, so a call whose turn falls on it fails even
    // when other sessions still work.
    if (locked.broken)
        return std::unexpected(OcrError::invalid_input(fmt::format(
            "Model '{}': Failed to acquire session lock for session {}/{}", state.model_name, index, count)));
    try {
        // An error that `body` returns passes through and leaves the session usable; an exception
        // is what breaks it.
        return body(locked.session.get());
    } catch (const std::exception& e) {
        // Set before the error is built, so the mark stands even if formatting the message throws.
        locked.broken = true;
        return std::unexpected(abnormal_end(state, index, e.what()));
    } catch (...) {
        locked.broken = true;
        return std::unexpected(abnormal_end(state, index, "unknown exception"));
    }
}

// The session's declared input or output names, in declaration order, read through the
// runtime's count and name members.
template <typename Count, typename Name>
std::expected<std::vector<std::string>, OrtError> declared_names(const ort::Api& api, OrtSession* session,
                                                                 Count count_member, Name name_member) {
    std::size_t count = 0;
    if (auto error = ort::take_status(api, count_member(session, &count))) return std::unexpected(*error);
    // Owned by the runtime, so it is not released here.
    OrtAllocator* allocator = nullptr;
    if (auto error = ort::take_status(api, api.GetAllocatorWithDefaultOptions(&allocator)))
        return std::unexpected(*error);
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char* raw = nullptr;
        if (auto error = ort::take_status(api, name_member(session, i, allocator, &raw)))
            return std::unexpected(*error);
        // Copies the text first, because the runtime's buffer is given back on the next line.
        names.emplace_back(raw);
        // The name is already copied, so a failure to free the buffer is not reported.
        ort::take_status(api, api.AllocatorFree(allocator, raw));
    }
    return names;
}

std::expected<std::vector<std::string>, OrtError> output_names(const ort::Runtime& rt, OrtSession* session) {
    return declared_names(rt.api, session, rt.api.SessionGetOutputCount, rt.api.SessionGetOutputName);
}

std::expected<std::vector<std::string>, OrtError> input_names(const ort::Runtime& rt, OrtSession* session) {
    return declared_names(rt.api, session, rt.api.SessionGetInputCount, rt.api.SessionGetInputName);
}

// The values a run hands back, released together.
class RunOutputs {
public:
    // The slots start as null, which tells `Run` to allocate the outputs itself and store them
    // here.
    RunOutputs(const ort::Api& api, std::size_t count) : api_(api), values_(count, nullptr) {}
    // Runs on early returns too, so outputs are released when copying one of them fails.
    ~RunOutputs() {
        for (OrtValue* value : values_) api_.ReleaseValue(value);
    }
    // A copy would release the same values a second time.
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;
    OrtValue** data() { return values_.data(); }
    OrtValue* operator[](std::size_t i) const { return values_[i]; }

private:
    const ort::Api& api_;
    std::vector<OrtValue*> values_;
};

// Element type, dimensions and data of an output tensor; nothing when the runtime refuses them.
struct OutputData {
    int element_type = 0;
    std::vector<std::int64_t> shape;
    // Number of elements, not bytes.
    std::size_t count = 0;
    // Borrowed from the `OrtValue` and valid until that value is released.
    const void* data = nullptr;
};

std::expected<OutputData, OrtError> output_data(const ort::Api& api, OrtValue* value) {
    OrtTensorTypeAndShapeInfo* raw = nullptr;
    if (auto error = ort::take_status(api, api.GetTensorTypeAndShape(value, &raw))) return std::unexpected(*error);
    // This info belongs to the caller, and the handle releases it on each return below.
    ort::Handle<OrtTensorTypeAndShapeInfo> info(raw, api.ReleaseTensorTypeAndShapeInfo);
    OutputData out;
    std::size_t rank = 0;
    if (auto error = ort::take_status(api, api.GetTensorElementType(info.get(), &out.element_type)))
        return std::unexpected(*error);
    if (auto error = ort::take_status(api, api.GetDimensionsCount(info.get(), &rank))) return std::unexpected(*error);
    // The runtime writes `rank` numbers into this buffer, so it needs its full size before the
    // call.
    out.shape.resize(rank);
    if (auto error = ort::take_status(api, api.GetDimensions(info.get(), out.shape.data(), rank)))
        return std::unexpected(*error);
    // A negative dimension counts as zero elements.
    out.count = 1;
    // The product starts at 1, so a scalar without dimensions has one element. {2, 3, 4} goes 1,
    // 2, 6, 24; {3, -1, 2} goes 3, 0, 0, since a zero stays zero.
    for (std::int64_t d : out.shape) out.count = d < 0 ? 0 : out.count * static_cast<std::size_t>(d);
    void* data = nullptr;
    if (auto error = ort::take_status(api, api.GetTensorMutableData(value, &data))) return std::unexpected(*error);
    out.data = data;
    return out;
}

// `From` is the type stored in the tensor and `T` the type wanted. The cast is unchecked, so the
// caller must choose `From` by `element_type`, as `copy_output` does.
template <typename T, typename From>
std::vector<T> copy_values(const OutputData& output) {
    std::vector<T> values(output.count);
    const auto* from = static_cast<const From*>(output.data);
    for (std::size_t i = 0; i < output.count; ++i) values[i] = static_cast<T>(from[i]);
    return values;
}

// f32, then i64, then i32 widened; anything else is refused.
std::expected<OutputTensor, OcrError> copy_output(const ort::Api& api, OrtValue* value, const std::string& model_name,
                                                  const std::string& name) {
    // If the runtime refuses the type, shape or data, the call ends in the same error as an
    // unsupported type.
    auto output = output_data(api, value);
    if (output) {
        if (output->element_type == ort::element_type_float)
            return OutputTensor{OutputTensor::F32{output->shape, copy_values<float, float>(*output)}};
        if (output->element_type == ort::element_type_int64)
            return OutputTensor{OutputTensor::I64{output->shape, copy_values<std::int64_t, std::int64_t>(*output)}};
        // Reads 32-bit values and stores 64-bit ones, so consumers have a single integer form to
        // handle.
        if (output->element_type == ort::element_type_int32)
            return OutputTensor{OutputTensor::I64{output->shape, copy_values<std::int64_t, std::int32_t>(*output)}};
    }
    return std::unexpected(OcrError::invalid_input(
        fmt::format("Model '{}': Unsupported output type for tensor '{}'. Only f32, i64, and i32 are supported.",
                    model_name, name)));
}

std::string failure_context(std::span<const std::string_view> names) {
    return fmt::format("ONNX Runtime inference failed with inputs: {}", fmt::join(names, ", "));
}

// Runs the session on the tensors, asking for every declared output.
std::optional<OcrError> run_session(const OrtInfer::State& state, OrtSession* session,
                                    std::span<const std::string_view> input_names, std::span<const TensorRef> tensors,
                                    const std::vector<std::string>& outputs, RunOutputs& values,
                                    const std::vector<std::size_t>& first_shape, const std::string& context) {
    // `input_names` and `tensors` are paired by position, so there must be at least as many names
    // as tensors, and `values` needs one slot per entry of `outputs`.
    const ort::Api& api = state.runtime->api;
    // The runtime expects zero-terminated names, which a `string_view` does not promise. The
    // copies are complete before `c_str()` is taken, because growing the vector later could move
    // short strings and leave the pointers dangling.
    std::vector<std::string> owned_input_names(input_names.begin(), input_names.end());
    std::vector<const char*> in_names, out_names;
    std::vector<const OrtValue*> in_values;
    for (std::size_t i = 0; i < tensors.size(); ++i) {
        in_names.push_back(owned_input_names[i].c_str());
        in_values.push_back(tensors[i].get());
    }
    // These pointers refer to the caller's strings, which must stay unchanged until `Run` returns.
    for (const auto& name : outputs) out_names.push_back(name.c_str());
    // The run options are null for a model created without the CPU arena; otherwise they shrink
    // the arena after this run.
    OrtStatus* status = api.Run(session, state.run_options.get(), in_names.data(), in_values.data(), in_values.size(),
                                out_names.data(), out_names.size(), values.data());
    if (auto error = ort::take_status(api, status))
        return OcrError(OcrError::ModelInference{state.model_name, "forward_pass", 0, first_shape, context,
                                                 box_error(std::move(*error))});
    return std::nullopt;
}

}  // namespace

// The release function comes from the bound runtime; when none is bound, the value is left alone.
TensorRef::~TensorRef() {
    if (value_)
        if (const ort::Runtime* rt = ort::bound_runtime()) rt->api.ReleaseValue(value_);
}

std::vector<std::size_t> tensor_shape_dims(const ArrayView& array) { return array.shape(); }

// The tensor refers to the array's own memory, so the array must stay alive and in place until the
// `TensorRef` and any run using it are done.
std::expected<TensorRef, OcrError> array_to_tensor_ref(const ArrayView& array) {
    const std::size_t rank = array.ndim();
    // The runtime receives a pointer and a shape but no strides, so a transposed or stepped view
    // would be read in the wrong order.
    if (!array.is_standard_layout())
        return std::unexpected(
            OcrError::invalid_input(fmt::format("Array{} tensor is not contiguous in memory", rank)));
    // Gives the failures below a common form with the rank, as in "Failed to create Array4
    // TensorRef: ...".
    auto refused = [rank](std::string_view why) {
        return std::unexpected(
            OcrError::invalid_input(fmt::format("Failed to create Array{} TensorRef: {}", rank, why)));
    };
    auto runtime = ort::require_runtime();
    if (!runtime) return refused(runtime.error().message());
    const ort::Api& api = (*runtime)->api;
    OrtMemoryInfo* raw_info = nullptr;
    if (auto error = ort::take_status(
            api, api.CreateCpuMemoryInfo(ort::allocator_type_arena, ort::mem_type_default, &raw_info)))
        return refused(error->message());
    ort::Handle<OrtMemoryInfo> info(raw_info, api.ReleaseMemoryInfo);
    // The runtime takes signed 64-bit dimensions, so the shape is converted.
    std::vector<std::int64_t> shape(array.shape().begin(), array.shape().end());
    OrtValue* value = nullptr;
    // The runtime only reads input tensors; its interface takes the pointer without const.
    void* data = const_cast<float*>(array.data());
    // The length is in bytes: a {1, 3, 32, 32} array has 3072 floats and passes 12288.
    if (auto error = ort::take_status(
            api, api.CreateTensorWithDataAsOrtValue(info.get(), data, array.size() * sizeof(float), shape.data(),
                                                    shape.size(), ort::element_type_float, &value)))
        return refused(error->message());
    return TensorRef(value);
}

OcrError tensor_creation_error(std::string context, ShapeError error) {
    return OcrError::TensorOperation{"unknown", {}, {}, std::move(context), box_error(error)};
}

// Asks the first session directly, without taking a turn in `with_session`. Any failure gives an
// empty list, which looks the same as a model without inputs.
std::vector<std::string> model_input_names(const OrtInfer& infer) {
    const OrtInfer::State& state = state_of(infer);
    if (state.sessions.empty()) return {};
    SharedSession& first = *state.sessions.front();
    if (first.broken) return {};
    auto names = input_names(*state.runtime, first.session.get());
    return names ? std::move(*names) : std::vector<std::string>{};
}

// Runs the model on named inputs and returns each declared output as a copy, in declaration order.
// The results stay valid after the runtime's values are released.
std::expected<std::vector<NamedOutput>, OcrError> run_ort_inference(const OrtInfer& infer,
                                                                    std::span<const NamedInput> inputs) {
    // Checked first because the shape kept for error messages is read from `inputs[0]`.
    if (inputs.empty()) return std::unexpected(OcrError::invalid_input("No inputs provided for inference"));
    const OrtInfer::State& state = state_of(infer);
    std::vector<std::string_view> names;
    for (const auto& input : inputs) names.push_back(input.name);
    const std::vector<std::size_t> first_shape = tensor_shape_dims(inputs[0].array);
    const std::string context = failure_context(names);

    return with_session<std::vector<NamedOutput>>(
        state, [&](OrtSession* session) -> std::expected<std::vector<NamedOutput>, OcrError> {
            const ort::Api& api = state.runtime->api;
            auto declared = output_names(*state.runtime, session);
            if (!declared) return std::unexpected(OcrError(std::move(declared.error())));
            // Must live until `Run` has returned, since the runtime reads the input through these
            // values.
            std::vector<TensorRef> tensors;
            tensors.reserve(inputs.size());
            for (const auto& input : inputs) {
                // A refused array returns an error from the lambda instead of throwing, so the
                // session is not marked broken.
                VELKORA_TRY(auto tensor, array_to_tensor_ref(input.array));
                tensors.push_back(std::move(tensor));
            }
            // Sized by the declared names, because `run_session` requests all of them.
            RunOutputs values(api, declared->size());
            if (auto error = run_session(state, session, names, tensors, *declared, values, first_shape, context))
                return std::unexpected(std::move(*error));
            std::vector<NamedOutput> outputs;
            outputs.reserve(declared->size());
            for (std::size_t i = 0; i < declared->size(); ++i) {
                // One output of an unsupported type fails the whole call, and outputs already
                // copied are dropped.
                VELKORA_TRY(auto tensor, copy_output(api, values[i], state.model_name, (*declared)[i]));
                outputs.push_back(NamedOutput{(*declared)[i], std::move(tensor)});
            }
            return outputs;
        });
}

// Lends the first output to `consumer` without copying it. The view is valid during that call
// alone, so a consumer that needs the numbers later has to copy them. An error it returns is
// passed on, while an exception from it also breaks the session.
std::expected<void, OcrError> run_ort_with_first_output_view(
    const OrtInfer& infer, const ArrayView& input,
    const std::function<std::expected<void, OcrError>(const FirstOutputView&)>& consumer) {
    const OrtInfer::State& state = state_of(infer);
    // Refers to the string inside the state, which outlives this call. The spans below treat this
    // single name as a list of one.
    const std::string_view name = state.input_name;
    const std::vector<std::size_t> shape = tensor_shape_dims(input);
    const std::string context = failure_context(std::span(&name, 1));

    return with_session<void>(state, [&](OrtSession* session) -> std::expected<void, OcrError> {
        const ort::Api& api = state.runtime->api;
        auto declared = output_names(*state.runtime, session);
        if (!declared) return std::unexpected(OcrError(std::move(declared.error())));
        // Needed because `values[0]` is read below; `run_ort_inference` returns an empty list for
        // such a model instead.
        if (declared->empty())
            return std::unexpected(
                OcrError::invalid_input(fmt::format("Model '{}': no declared outputs", state.model_name)));
        VELKORA_TRY(auto tensor, array_to_tensor_ref(input));
        // Holds the memory the view points into, so it has to outlive the consumer's call.
        RunOutputs values(api, declared->size());
        if (auto error = run_session(state, session, std::span(&name, 1), std::span(&tensor, 1), *declared, values,
                                     shape, context))
            return std::unexpected(std::move(*error));
        // The run computes all declared outputs, though the first alone is looked at.
        auto first = output_data(api, values[0]);
        std::string refusal;
        if (!first) refusal = first.error().message();
        else if (first->element_type != ort::element_type_float)
            refusal = fmt::format("element type {} is not f32", first->element_type);
        if (!refusal.empty())
            return std::unexpected(OcrError::invalid_input(
                fmt::format("Model '{}': failed to extract f32 first output: {}", state.model_name, refusal)));
        // The cast relies on the element type check above. `count` is in elements, and the span is
        // empty when a dimension is zero.
        const FirstOutputView view{first->shape, std::span(static_cast<const float*>(first->data), first->count)};
        // The consumer may spread work over the pool while this thread holds the output: isolation
        // keeps this thread from picking up another run in the meantime.
        return tbb::this_task_arena::isolate([&] { return consumer(view); });
    });
}

// Reads the shape from the model's declaration without running it. It still goes through
// `with_session`, so it takes a turn in the rotation and fails on a broken session.
std::expected<std::vector<std::int64_t>, OcrError> declared_output_shape(const OrtInfer& infer, std::size_t index) {
    const OrtInfer::State& state = state_of(infer);
    return with_session<std::vector<std::int64_t>>(
        state, [&](OrtSession* session) -> std::expected<std::vector<std::int64_t>, OcrError> {
            const ort::Api& api = state.runtime->api;
            std::size_t count = 0;
            if (auto error = ort::take_status(api, api.SessionGetOutputCount(session, &count)))
                return std::unexpected(OcrError(std::move(*error)));
            // `index` counts from zero, so with two outputs 0 and 1 are accepted and 2 is refused.
            if (index >= count)
                return std::unexpected(
                    OcrError::invalid_input(fmt::format("Model '{}': no declared output {}", state.model_name, index)));
            OrtTypeInfo* raw = nullptr;
            if (auto error = ort::take_status(api, api.SessionGetOutputTypeInfo(session, index, &raw)))
                return std::unexpected(OcrError(std::move(*error)));
            ort::Handle<OrtTypeInfo> type(raw, api.ReleaseTypeInfo);
            // Points into `type` and is not released separately, so it must not be used after that
            // handle is gone.
            const OrtTensorTypeAndShapeInfo* tensor = nullptr;
            if (auto error = ort::take_status(api, api.CastTypeInfoToTensorInfo(type.get(), &tensor)))
                return std::unexpected(OcrError(std::move(*error)));
            std::vector<std::int64_t> dims;
            // The runtime gives null when the output is not a tensor, such as a sequence or a map.
            // The empty result then looks the same as that of a scalar.
            if (tensor == nullptr) return dims;
            std::size_t rank = 0;
            if (auto error = ort::take_status(api, api.GetDimensionsCount(tensor, &rank)))
                return std::unexpected(OcrError(std::move(*error)));
            dims.resize(rank);
            // A dimension the model leaves open is reported as -1, so check the sign before using
            // these numbers as sizes.
            if (auto error = ort::take_status(api, api.GetDimensions(tensor, dims.data(), rank)))
                return std::unexpected(OcrError(std::move(*error)));
            return dims;
        });
}

}  // namespace ostrel::ocr
