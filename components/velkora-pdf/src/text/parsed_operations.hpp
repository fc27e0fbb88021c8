#pragma once
// The operations one page interpretation parses, counted against their limits: those of the
// page's content and those of each form it paints, a form once however often it is painted.
// A page past kMaxPageOperations operations (inline images weighted) or kMaxPageTextRuns text-showing operations is
// refused as soon as the count passes, before the rest of its content is parsed: held whole, the
// operations of a page of hundreds of megabytes would take many times its size.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "velkora-pdf/content.hpp"
#include "velkora-pdf/content_interpreter.hpp"
#include "velkora-pdf/error.hpp"

namespace velkora::pdf::detail {

// Counts one operation, an inline image as kInlineImageOperations. Errors: TooComplex kTooManyOperations,
// kTooManyTextRuns past the limits.
std::expected<void, PdfError> count_parsed_operation(const ContentOp& op, ParsedOperations& counts);

// The operations of `content` (as parse_content_ops gives them), counted. Errors: those of
// count_parsed_operation; nothing past the operation that failed is parsed.
std::expected<std::vector<ContentOp>, PdfError> parse_counted_ops(std::string_view content, ParsedOperations& counts);

}  // namespace velkora::pdf::detail
