#pragma once
// Comparison reports: the Markdown report, and the texts every report form shares (the label
// and place of a change, the similarity percent). Texts are inserted as they are: Markdown
// characters in them are not escaped.

#include <cstdint>
#include <string>

#include "velkora-compare/diff.hpp"

namespace velkora::compare {

// "возможно ошибка распознавания", "пунктуация", "регистр", then by kind "вставка", "удаление",
// "замена", "перемещение".
std::string change_label(const CompareChange& change);

// Where the change stands on side B, so that every change of a report names its place in one
// form: the first place of the B span, else the place on B where a deletion stands, else the
// first place of the A span. "стр. {page + 1}" on a page, "строка {line + 1}" off pages; empty
// without spans.
std::string change_place_text(const CompareChange& change);

// similarity × 100 rounded to the nearest whole number, a half to the even neighbour.
std::int64_t similarity_percent(double similarity);

// The whole report, every line ended by a line feed. Cannot fail.
std::string render_compare_markdown(const CompareResult& result, const std::string& name_a, const std::string& name_b);

}  // namespace velkora::compare
