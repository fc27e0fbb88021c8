#pragma once
// The streams of an OLE compound file held in memory, as far as an XLS workbook needs them: one
// stream of the root storage by its name. Every sector number, chain and size is checked against
// the file. Errors carry Russian phrases.

#include <expected>
#include <string>
#include <string_view>

#include "velkora-compare/source_error.hpp"

namespace velkora::compare::spreadsheet {

// The bytes of the root storage's stream whose name is one of `names` (letter case aside, the
// first name found first). Errors: Damaged, "файл OLE повреждён" with what is wrong;
// MissingPart, "в файле нет книги", when there is no such stream.
std::expected<std::string, SourceReadError> compound_stream(std::string_view file,
                                                            std::initializer_list<std::u16string_view> names);

}  // namespace velkora::compare::spreadsheet
