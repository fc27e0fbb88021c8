/*
 * Renders the component's errors as text in two forms and links them to their causes. display()
 * gives one sentence and leaves causes to source(); debug() gives a nested form with field names
 * that also prints the cause. A caller gets the full story either from debug() or by printing
 * display() and following source() until it is null. The three OcrError methods visit the same
 * variant, so a new alternative needs a lambda in each of them.
 */
#include "ostrel-ocr-core/core/error.hpp"

#include <fmt/format.h>

#include "ostrel-ocr-core/utils/numeric.hpp"

#include "utils/overloaded.hpp"

namespace ostrel::ocr {
namespace {

using detail::Overloaded;

// Diagnostic helpers: texts in quotes, causes by their own rendering.
std::string quoted(std::string_view text) { return fmt::format("\"{}\"", text); }

// A null box means no cause and ends the nesting. An OcrError prints its boxed cause through here,
// and a cause that is itself an OcrError does the same in turn.
std::string debug_cause(const ErrorBox& cause) { return cause ? cause->debug() : "None"; }

// Shapes look the same in both renderings, for example [1, 3, 48, 320].
std::string debug_shape(const OcrError::Shape& shape) { return format_shape(shape); }

}  // namespace

std::string OpaqueError::debug() const { return fmt::format("OpaqueError({})", quoted(message_)); }

std::string OrtError::debug() const {
    // Doubled braces are fmt's escape for literal ones; the single pairs are the places filled by
    // the arguments.
    return fmt::format("OrtError {{ code: {}, message: {} }}", code_, quoted(message_));
}

std::string ShapeError::display() const {
    // With no default label, a compiler that warns about unhandled enumerators can point at a kind
    // added without a text. The return after the switch serves values outside the enumerators.
    switch (kind_) {
        case ShapeErrorKind::IncompatibleShape: return "incompatible shapes";
        case ShapeErrorKind::IncompatibleLayout: return "incompatible memory layout";
        case ShapeErrorKind::OutOfBounds: return "out of bounds indexing";
        case ShapeErrorKind::Overflow: return "arithmetic overflow";
    }
    return "shape error";
}

std::string ShapeError::debug() const {
    // Indexed by the enumerator's numeric value, so the names must stand in the order of
    // ShapeErrorKind, counted from 0. A new kind needs its entry at the matching place, as the
    // index is not checked.
    const char* names[] = {"IncompatibleShape", "IncompatibleLayout", "OutOfBounds", "Overflow"};
    return fmt::format("ShapeError({})", names[static_cast<int>(kind_)]);
}

std::string ImageError::debug() const {
    // The same rule of order holds for this table. A Limits error with the message too big gives
    // ImageError { kind: Limits, message: "too big" }.
    const char* names[] = {"Decoding", "Encoding", "Parameter", "Limits", "Unsupported", "Io"};
    return fmt::format("ImageError {{ kind: {}, message: {} }}", names[static_cast<int>(kind_)], quoted(message_));
}

std::string IoError::debug() const {
    // The number is the raw value of the error code, and the text comes from the code's category,
    // so no message is stored in the error itself.
    return fmt::format("IoError {{ code: {}, message: {} }}", code_.value(), quoted(code_.message()));
}

const char* processing_kind_text(ProcessingKind kind) {
    // These phrases are written to stand before " failed: " in OcrError::display(). PostProcessing
    // with the context "empty map" gives "post-processing failed: empty map".
    switch (kind) {
        case ProcessingKind::TensorOperation: return "tensor operation";
        case ProcessingKind::Normalization: return "normalization";
        case ProcessingKind::Resize: return "resize";
        case ProcessingKind::ImageProcessing: return "image processing";
        case ProcessingKind::BatchProcessing: return "batch processing";
        case ProcessingKind::PostProcessing: return "post-processing";
        case ProcessingKind::PipelineExecution: return "pipeline execution";
        case ProcessingKind::AdapterExecution: return "adapter execution";
        case ProcessingKind::Generic: return "processing";
    }
    return "processing";
}

const char* processing_kind_name(ProcessingKind kind) {
    // Spelled like the enumerators, for debug(). Generic shows why the two functions are separate:
    // it reads "processing" in a sentence but "Generic" here.
    switch (kind) {
        case ProcessingKind::TensorOperation: return "TensorOperation";
        case ProcessingKind::Normalization: return "Normalization";
        case ProcessingKind::Resize: return "Resize";
        case ProcessingKind::ImageProcessing: return "ImageProcessing";
        case ProcessingKind::BatchProcessing: return "BatchProcessing";
        case ProcessingKind::PostProcessing: return "PostProcessing";
        case ProcessingKind::PipelineExecution: return "PipelineExecution";
        case ProcessingKind::AdapterExecution: return "AdapterExecution";
        case ProcessingKind::Generic: return "Generic";
    }
    return "Generic";
}

std::string OcrError::display() const {
    return std::visit(
        Overloaded{
            [](const ImageLoad&) -> std::string { return "image load"; },
            [](const Processing& e) { return fmt::format("{} failed: {}", processing_kind_text(e.kind), e.context); },
            [](const Inference& e) {
                return fmt::format("inference failed in model '{}': {}", e.model_name, e.context);
            },
            [](const ModelInference& e) {
                // The context field is left out of this sentence; it appears only in debug().
                return fmt::format("model '{}' inference failed: {} on batch[{}] with input shape {}", e.model_name,
                                   e.operation, e.batch_index, format_shape(e.input_shape));
            },
            [](const InvalidInput& e) { return fmt::format("invalid input: {}", e.message); },
            [](const ConfigError& e) { return fmt::format("configuration: {}", e.message); },
            [](const BufferTooSmall& e) {
                return fmt::format("buffer too small: expected at least {} bytes, got {} bytes", e.expected, e.actual);
            },
            [](const Session& e) { return e.error.display(); },
            [](const TensorOperation& e) {
                // Both shapes are printed in full, so expected [1, 4] and actual [4] read
                // "expected shape [1, 4], got [4] in" followed by the context.
                return fmt::format("tensor operation '{}' failed: expected shape {}, got {} in {}", e.operation,
                                   format_shape(e.expected_shape), format_shape(e.actual_shape), e.context);
            },
            [](const Tensor&) -> std::string { return "tensor operation"; },
            [](const Io&) -> std::string { return "io"; },
            [](const ModelLoad& e) {
                // The suggestion is joined straight onto the reason, so it must carry its own
                // separator; an empty one leaves no trace.
                return fmt::format("model load failed for '{}': {}{}", e.model_path, e.reason, e.suggestion);
            },
        },
        value_);
}

// The pointer is borrowed: it points either into this error's own value or at what its box holds.
// It must not be used after this error is destroyed or given another value. Null means there is no
// further cause.
const Error* OcrError::source() const {
    // Each lambda names const Error* as its result because std::visit needs one common type, while
    // the bodies yield nullptr or the addresses of different error classes.
    return std::visit(Overloaded{
                          [](const ImageLoad& e) -> const Error* { return &e.error; },
                          [](const Processing& e) -> const Error* { return e.source.get(); },
                          [](const Inference& e) -> const Error* { return e.source.get(); },
                          [](const ModelInference& e) -> const Error* { return e.source.get(); },
                          [](const InvalidInput&) -> const Error* { return nullptr; },
                          [](const ConfigError&) -> const Error* { return nullptr; },
                          [](const BufferTooSmall&) -> const Error* { return nullptr; },
                          // The runtime error is the content of `Session`; its own cause would follow here.
                          [](const Session& e) -> const Error* { return e.error.source(); },
                          [](const TensorOperation& e) -> const Error* { return e.source.get(); },
                          [](const Tensor& e) -> const Error* { return &e.error; },
                          [](const Io& e) -> const Error* { return &e.error; },
                          [](const ModelLoad& e) -> const Error* { return e.source.get(); },
                      },
                      value_);
}

std::string OcrError::debug() const {
    // Errors held by value print inside the parentheses of their alternative, while boxed causes
    // print as a source field, with None for an empty box. Strings are quoted, so an empty one
    // shows as "" and is still visible.
    return std::visit(
        Overloaded{
            [](const ImageLoad& e) { return fmt::format("ImageLoad({})", e.error.debug()); },
            [](const Processing& e) {
                return fmt::format("Processing {{ kind: {}, context: {}, source: {} }}", processing_kind_name(e.kind),
                                   quoted(e.context), debug_cause(e.source));
            },
            [](const Inference& e) {
                return fmt::format("Inference {{ model_name: {}, context: {}, source: {} }}", quoted(e.model_name),
                                   quoted(e.context), debug_cause(e.source));
            },
            [](const ModelInference& e) {
                return fmt::format(
                    "ModelInference {{ model_name: {}, operation: {}, batch_index: {}, "
                    "input_shape: {}, context: {}, source: {} }}",
                    quoted(e.model_name), quoted(e.operation), e.batch_index, debug_shape(e.input_shape),
                    quoted(e.context), debug_cause(e.source));
            },
            [](const InvalidInput& e) { return fmt::format("InvalidInput {{ message: {} }}", quoted(e.message)); },
            [](const ConfigError& e) { return fmt::format("ConfigError {{ message: {} }}", quoted(e.message)); },
            [](const BufferTooSmall& e) {
                return fmt::format("BufferTooSmall {{ expected: {}, actual: {} }}", e.expected, e.actual);
            },
            [](const Session& e) { return fmt::format("Session({})", e.error.debug()); },
            [](const TensorOperation& e) {
                return fmt::format(
                    "TensorOperation {{ operation: {}, expected_shape: {}, actual_shape: {}, "
                    "context: {}, source: {} }}",
                    quoted(e.operation), debug_shape(e.expected_shape), debug_shape(e.actual_shape), quoted(e.context),
                    debug_cause(e.source));
            },
            [](const Tensor& e) { return fmt::format("Tensor({})", e.error.debug()); },
            [](const Io& e) { return fmt::format("Io({})", e.error.debug()); },
            [](const ModelLoad& e) {
                // Unlike in display(), reason and suggestion are separate fields here, which shows
                // where one ends and the other begins.
                return fmt::format("ModelLoad {{ model_path: {}, reason: {}, suggestion: {}, source: {} }}",
                                   quoted(e.model_path), quoted(e.reason), quoted(e.suggestion), debug_cause(e.source));
            },
        },
        value_);
}

OcrError wrap_adapter_error(std::string_view adapter_name, std::string_view operation, OcrError inner) {
    // The inner error moves into the box and becomes the cause, so its text is not part of the new
    // message. The adapter "det" with the operation "run" displays as "adapter execution failed:
    // det: run"; the reason underneath is reached through source() or debug().
    return OcrError::Processing{ProcessingKind::AdapterExecution, fmt::format("{}: {}", adapter_name, operation),
                                box_error(std::move(inner))};
}

}  // namespace ostrel::ocr
