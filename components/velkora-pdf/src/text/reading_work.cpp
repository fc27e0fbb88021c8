// The checks of a page reading's work.

#include "text/reading_work.hpp"

#include <algorithm>
#include <string>

#include "velkora-pdf/decode_budget.hpp"

#include "text/text_errors.hpp"

namespace velkora::pdf::detail {
namespace {

// Work between two looks: the budget is spent from in steps of this many.
constexpr std::uint64_t kWorkLookInterval = std::uint64_t{1} << 16;

PdfError too_much_work() { return PdfError::too_complex(std::string(kTooMuchWork)); }

}  // namespace

std::expected<void, PdfError> look_at_work(std::uint64_t work, std::uint64_t own, WorkCheck& check) {
    if (work > kMaxInterpretWork) return std::unexpected(too_much_work());
    // The flag is set before the call, so one WorkCheck makes this count at most once.
    if (!check.painted_counted && work >= kWorkBeforePaintedCount && check.count_painted) {
        check.painted_counted = true;
        if (auto refused = check.count_painted()) return std::unexpected(std::move(*refused));
    }
    const std::uint64_t allowance = std::max(kPageWorkAllowance, own);
    // The first test keeps the unsigned subtraction from wrapping. The second lets only work not
    // yet charged through: with an allowance of 100, looks at 130 and 150 spend 30 and then 20. If
    // `own` grows and lifts the allowance, nothing is given back.
    if (work > allowance && work - allowance > check.charged) {
        if (DecodeHold* hold = DecodeHold::current()) {
            const std::uint64_t due = work - allowance - check.charged;
            check.charged = work - allowance;
            if (!hold->budget().spend_work(due)) return std::unexpected(too_much_work());
        }
    }
    check.next = work + kWorkLookInterval;
    // Without this the next look could step over kWorkBeforePaintedCount and make the painted
    // count late.
    if (!check.painted_counted && check.count_painted) check.next = std::min(check.next, kWorkBeforePaintedCount);
    return {};
}

bool refusal_belongs_to_content() {
    const DecodeHold* hold = DecodeHold::current();
    // With no hold there is no shared budget to blame.
    return hold == nullptr || !hold->budget().work_spent();
}

}  // namespace velkora::pdf::detail
