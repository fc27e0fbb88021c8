#pragma once
// The pieces of the text step of a redaction: one text-showing operation rewritten without some
// of its glyphs, and marked-content dictionaries stripped of the text they carry.

#include <expected>
#include <string>
#include <vector>

#include "velkora-pdf/content.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdf/page_words.hpp"

namespace velkora::pdf::detail {

// The operation as `[...] TJ` without the glyphs listed (each glyph's advance stands in its
// place as a TJ number, rounded to three decimals), preceded by what the apostrophe and
// quotation-mark operators do besides showing. Glyphs listed twice count once.
// Errors: EditFailed "TJ без массива", "оператор {} не показывает текст".
std::expected<std::string, PdfError> rewrite_text_showing(const ContentOp& op,
                                                          const std::vector<const GlyphPlacement*>& glyphs);

// The marked-content entries that hold text of their own: /ActualText, /Alt and /E.
bool has_replacement_text(const PdfDictionary& properties);

// A BDC operation with an inline property dictionary, written again without those entries.
std::string strip_replacement_text(const ContentOp& bdc);

}  // namespace velkora::pdf::detail
