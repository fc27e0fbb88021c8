/*
 * Builds and words the errors of the readers: within puts a context before the cause and keeps the
 * kind, so nested contexts read from the outermost inwards and callers can still branch on the
 * kind.
 */
#include <fmt/format.h>

#include "source_failure.hpp"

namespace velkora::compare {

std::string source_error_to_string(const SourceReadError& error) {
    return fmt::format("источник не прочитан: {}", error.cause);
}

std::unexpected<SourceReadError> source_failure(SourceErrorKind kind, std::string cause) {
    return std::unexpected(SourceReadError{kind, std::move(cause)});
}

SourceReadError within(std::string_view context, SourceReadError error) {
    return {error.kind, fmt::format("{}: {}", context, error.cause)};
}

}  // namespace velkora::compare
