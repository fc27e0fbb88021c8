#pragma once
// Building the readers' errors: a failure of one kind, and a failure set in its context.

#include <expected>
#include <string>
#include <string_view>

#include "velkora-compare/source_error.hpp"

namespace velkora::compare {

// The error of this kind with this cause, ready to return.
std::unexpected<SourceReadError> source_failure(SourceErrorKind kind, std::string cause);

// The error of the same kind with its cause after the context: "{context}: {cause}".
SourceReadError within(std::string_view context, SourceReadError error);

}  // namespace velkora::compare
