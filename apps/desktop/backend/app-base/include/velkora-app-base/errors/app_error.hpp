#pragma once
// AppError: the one error value of the back end, a kind and its Russian text, from the command
// bodies to the wire. Every kind's text comes from one table (error_template); a command answers
// the text unchanged, so "PASSWORD_REQUIRED" and "WRONG_PASSWORD" leave exactly as they stand.
// Callers branch on kind(), never on the text.
//
// The errors of the components keep their own tables; the component_errors.hpp of the layer that
// uses a component (documents, work) maps each one to a value here. An error is made only
// through of(): there is no conversion from or to a plain text, so every error the back end
// answers has its kind.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace velkora {

// The kinds of error_kinds.def, in its order; each kind's values are listed beside it there.
enum class ErrorKind : std::uint8_t {
#define VELKORA_ERROR_KIND(name, code, text) name,
#include "velkora-app-base/errors/error_kinds.def"
#undef VELKORA_ERROR_KIND
};

inline constexpr std::size_t kErrorKindCount = 0
#define VELKORA_ERROR_KIND(name, code, text) +1
#include "velkora-app-base/errors/error_kinds.def"
#undef VELKORA_ERROR_KIND
    ;

// The kind's text with "{}" for each of its values, in the order listed above.
std::string_view error_template(ErrorKind kind);

class AppError {
public:
    // The kind's text from the table, its "{}" filled with `values` in order.
    template <class... Values>
    static AppError of(ErrorKind kind, const Values&... values) {
        if constexpr (sizeof...(Values) == 0) return AppError(kind, std::string(error_template(kind)));
        else return AppError(kind, fmt::format(fmt::runtime(error_template(kind)), values...));
    }

    ErrorKind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    std::string take_text() && { return std::move(text_); }

    // Words of the system kept for the log only; the user reads the text.
    AppError with_log_detail(std::string detail) && {
        log_detail_ = std::move(detail);
        return std::move(*this);
    }
    const std::string& log_detail() const { return log_detail_; }

    friend bool operator==(const AppError& a, const AppError& b) { return a.kind_ == b.kind_ && a.text_ == b.text_; }
    friend bool operator==(const AppError& error, std::string_view text) { return error.text_ == text; }
    friend bool operator==(const AppError& error, const std::string& text) { return error.text_ == text; }
    friend bool operator==(const AppError& error, const char* text) { return error.text_ == text; }
    friend std::ostream& operator<<(std::ostream& out, const AppError& error) { return out << error.text_; }

private:
    AppError(ErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    ErrorKind kind_;
    std::string text_;
    std::string log_detail_;
};

}  // namespace velkora
