#pragma once
// The one error type of the OCR component, `OcrError`, and the errors that can stand as its cause.
// Every error has a display text (the only form in which it leaves the component), an optional
// cause reached through `source`, and a diagnostic rendering for developers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace ostrel::ocr {

// Any error of the component or below it.
class Error {
public:
    virtual ~Error() = default;
    virtual std::string display() const = 0;
    // The cause, or nullptr; following it repeatedly walks the chain to its root.
    virtual const Error* source() const { return nullptr; }
    virtual std::string debug() const = 0;
};

// An owned cause of any error type.
using ErrorBox = std::unique_ptr<Error>;

template <typename E>
ErrorBox box_error(E error) {
    return std::make_unique<E>(std::move(error));
}

// A cause that is only a text.
class OpaqueError final : public Error {
public:
    explicit OpaqueError(std::string message) : message_(std::move(message)) {}
    std::string display() const override { return message_; }
    std::string debug() const override;

private:
    std::string message_;
};

// An error reported by ONNX Runtime (or by this component in its place): a code of the runtime's
// error table and the message.
class OrtError final : public Error {
public:
    OrtError(int code, std::string message) : code_(code), message_(std::move(message)) {}
    int code() const { return code_; }
    const std::string& message() const { return message_; }
    std::string display() const override { return message_; }
    std::string debug() const override;

private:
    int code_;
    std::string message_;
};

// The runtime's code for a generic failure and for a missing file.
inline constexpr int ort_error_fail = 1;
inline constexpr int ort_error_no_such_file = 3;

// A shape error of the n-dimensional arrays.
enum class ShapeErrorKind : std::uint8_t { IncompatibleShape, IncompatibleLayout, OutOfBounds, Overflow };

class ShapeError final : public Error {
public:
    explicit ShapeError(ShapeErrorKind kind) : kind_(kind) {}
    ShapeErrorKind kind() const { return kind_; }
    std::string display() const override;
    std::string debug() const override;

private:
    ShapeErrorKind kind_;
};

// A failure of picture decoding, encoding or processing.
enum class ImageErrorKind : std::uint8_t { Decoding, Encoding, Parameter, Limits, Unsupported, Io };

class ImageError final : public Error {
public:
    ImageError(ImageErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    ImageErrorKind kind() const { return kind_; }
    std::string display() const override { return message_; }
    std::string debug() const override;

private:
    ImageErrorKind kind_;
    std::string message_;
};

// An operating-system I/O error.
class IoError final : public Error {
public:
    explicit IoError(std::error_code code) : code_(code) {}
    std::error_code code() const { return code_; }
    std::string display() const override { return code_.message(); }
    std::string debug() const override;

private:
    std::error_code code_;
};

// Which kind of processing a `Processing` error comes from.
enum class ProcessingKind : std::uint8_t {
    TensorOperation,
    Normalization,
    Resize,
    ImageProcessing,
    BatchProcessing,
    PostProcessing,
    PipelineExecution,
    AdapterExecution,
    Generic,
};

// "tensor operation", "normalization", …, "processing" for `Generic`.
const char* processing_kind_text(ProcessingKind kind);
// The kind's name, as in `AdapterExecution`.
const char* processing_kind_name(ProcessingKind kind);

class OcrError final : public Error {
public:
    using Shape = std::vector<std::size_t>;

    struct ImageLoad {
        ImageError error;
    };
    struct Processing {
        ProcessingKind kind;
        std::string context;
        ErrorBox source;
    };
    struct Inference {
        std::string model_name;
        std::string context;
        ErrorBox source;
    };
    struct ModelInference {
        std::string model_name;
        std::string operation;
        std::size_t batch_index = 0;
        Shape input_shape;
        std::string context;  // kept for diagnosis, not displayed
        ErrorBox source;
    };
    struct InvalidInput {
        std::string message;
    };
    struct ConfigError {
        std::string message;
    };
    struct BufferTooSmall {
        std::size_t expected = 0;
        std::size_t actual = 0;
    };
    struct Session {
        OrtError error;
    };
    struct TensorOperation {
        std::string operation;
        Shape expected_shape;
        Shape actual_shape;
        std::string context;
        ErrorBox source;
    };
    struct Tensor {
        ShapeError error;
    };
    struct Io {
        IoError error;
    };
    struct ModelLoad {
        std::string model_path;
        std::string reason;
        std::string suggestion;  // empty, or "; suggested fix: " and the advice
        ErrorBox source;         // may be empty
    };

    using Variant = std::variant<ImageLoad, Processing, Inference, ModelInference, InvalidInput, ConfigError,
                                 BufferTooSmall, Session, TensorOperation, Tensor, Io, ModelLoad>;

    // NOLINTNEXTLINE(google-explicit-constructor): each variant converts as it is.
    template <typename V>
    requires std::is_constructible_v<Variant, V&&> OcrError(V&& value) : value_(std::forward<V>(value)) {}

    // The conversions of lower errors that leave an operation of the component.
    OcrError(ImageError error) : value_(ImageLoad{std::move(error)}) {}
    OcrError(OrtError error) : value_(Session{std::move(error)}) {}
    OcrError(ShapeError error) : value_(Tensor{error}) {}
    OcrError(IoError error) : value_(Io{error}) {}

    static OcrError invalid_input(std::string message) { return InvalidInput{std::move(message)}; }
    static OcrError config(std::string message) { return ConfigError{std::move(message)}; }

    const Variant& value() const { return value_; }
    template <typename V>
    const V* as() const {
        return std::get_if<V>(&value_);
    }

    std::string display() const override;
    const Error* source() const override;
    std::string debug() const override;

private:
    Variant value_;
};

// The display text of an error; never appends its cause.
inline std::string format_ocr_error(const Error& error) { return error.display(); }

// The cause of an error, or nullptr.
inline const Error* source(const Error& error) { return error.source(); }

// How a stage adapter reports a failure: `Processing` of kind `AdapterExecution` whose context is
// "<adapter>: <operation>", with the inner error as its cause.
OcrError wrap_adapter_error(std::string_view adapter_name, std::string_view operation, OcrError inner);

}  // namespace ostrel::ocr
