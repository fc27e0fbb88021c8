#pragma once
// Readers of command arguments that name documents (the sides of a comparison, the sources of a
// merge) and of the rule of a split. Errors: a shape error with the reader's English description
// of the mismatch.

#include <expected>
#include <string>

#include "velkora-json/json_text.hpp"
#include "velkora-documents/pages/page_files.hpp"
#include "velkora-documents/sources.hpp"

namespace velkora {

// {"kind": "document", "id": u64} or {"kind": "file", "path": string}; other keys are
// ignored. Error text: the reader's English description ("missing field `id`", "unknown variant
// `x`, expected `document` or `file`", "invalid type: string \"1\", expected u64", ...).
std::expected<SourceDto, JsonError> deserialize_source_dto(const Json& value);

// The rule of a split_document call.
std::expected<SplitRule, JsonError> read_split_rule(const Json& value);

}  // namespace velkora
