// Parsing a page's operations within the limits of one page interpretation.

#include "text/parsed_operations.hpp"

#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "velkora-pdf/limits.hpp"

#include "text/reading_work.hpp"
#include "text/text_errors.hpp"

namespace velkora::pdf::detail {
namespace {

// A TJ counts as one run however many strings its array holds.
bool shows_text(const std::string& name) { return name == "Tj" || name == "TJ" || name == "'" || name == "\""; }

}  // namespace

std::expected<void, PdfError> count_parsed_operation(const ContentOp& op, ParsedOperations& counts) {
    counts.operations += operation_weight(op);
    // The limit itself is still accepted, and only a total above it refuses. The totals live in
    // the caller's `counts`, so successive calls that pass the same object share one limit.
    if (counts.operations > kMaxPageOperations)
        return std::unexpected(PdfError::too_complex(std::string(kTooManyOperations)));
    // The order of the two tests matters: the run counter grows only for operators that show text.
    if (shows_text(op.operator_name) && ++counts.text_runs > kMaxPageTextRuns)
        return std::unexpected(PdfError::too_complex(std::string(kTooManyTextRuns)));
    return {};
}

std::expected<std::vector<ContentOp>, PdfError> parse_counted_ops(std::string_view content, ParsedOperations& counts) {
    std::vector<ContentOp> ops;
    std::optional<PdfError> refused;
    for_each_content_op(content, [&](ContentOp& op) {
        // The callback can only stop the walk by answering false, so the error waits in `refused`
        // until the walk has ended. The operations gathered before it are then dropped, not
        // returned in part.
        if (auto counted = count_parsed_operation(op, counts); !counted) {
            refused = std::move(counted.error());
            return false;
        }
        // Each operation gets a list of its exact size.
        ops.push_back(ContentOp{std::move(op.operator_name),
                                std::vector<ContentOperand>(std::make_move_iterator(op.operands.begin()),
                                                            std::make_move_iterator(op.operands.end())),
                                op.range});
        return true;
    });
    if (refused) return std::unexpected(std::move(*refused));
    return ops;
}

}  // namespace velkora::pdf::detail
