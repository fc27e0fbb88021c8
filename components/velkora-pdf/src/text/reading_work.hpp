#pragma once
// The work of one page's reading counted against its limits (limits.hpp), the same way by the
// content interpreter and by the page marks: kMaxInterpretWork; once kWorkBeforePaintedCount is
// passed, the operations the page paints counted ahead (painted_operations.hpp); and past
// kPageWorkAllowance and past the operations its content holds, the work limit of the
// whole-document reading it belongs to (the DecodeBudget of the thread's current DecodeHold).

#include <cstdint>
#include <expected>

#include "velkora-pdf/content.hpp"
#include "velkora-pdf/content_interpreter.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdf/limits.hpp"

namespace velkora::pdf::detail {

// The work of one operation: kInlineImageOperations for an inline image, else 1.
inline std::uint64_t operation_weight(const ContentOp& op) {
    return op.operator_name == "BI" ? kInlineImageOperations : 1;
}

// The checks due at `work`, of which `own` are the operations the page's content holds as parsed
// so far (ParsedOperations: its content and each form once): work the reading does in walking
// them is never spent from the whole-document budget, only the work of painting forms again and
// of cover tests is. Errors: TooComplex past a limit.
std::expected<void, PdfError> look_at_work(std::uint64_t work, std::uint64_t own, WorkCheck& check);

// Adds `units` to `work` and makes the checks due. Errors: those of look_at_work.
inline std::expected<void, PdfError> add_work(std::uint64_t& work, std::uint64_t units, std::uint64_t own,
                                              WorkCheck& check) {
    work += units;
    if (work < check.next) return {};
    return look_at_work(work, own, check);
}

// Whether a refusal met now may be kept for the content: not when the reading's whole-document
// budget is spent, which refuses pages that would read within their own limits.
bool refusal_belongs_to_content();

}  // namespace velkora::pdf::detail
