/*
 * Judges content streams by a compact shape: a count of faults plus the nesting of the q/Q and
 * BT/ET pairs. Operators pass one at a time through ContentShape::add, which looks them up in a
 * sorted table and updates the counters. A rewrite is accepted when its shape is no worse than
 * that of the content it replaces, so damage already present does not block it. New content has no
 * such baseline and must be faultless and balanced.
 */
#include "velkora-pdf/content_check.hpp"

#include <algorithm>
#include <array>

namespace velkora::pdf {
namespace {

// An operator of content streams with the operand counts readers take for it.
struct KnownOperator {
    std::string_view name;
    // Both bounds are inclusive. Equal bounds fix the count, as 6 and 6 do for cm, while SCN takes
    // 1 to 33.
    std::uint8_t least;
    std::uint8_t most;
};

// Colour operands: up to 32 components of a DeviceN space, and a pattern name after them.
constexpr std::uint8_t kMostColourOperands = 33;

// Every operator of content streams, sorted by name for the lookup.
constexpr auto kKnownOperators = std::to_array<KnownOperator>({
    {"\"", 3, 3},
    {"'", 1, 1},
    {"B", 0, 0},
    {"B*", 0, 0},
    {"BDC", 2, 2},
    {"BI", 0, 0},
    {"BMC", 1, 1},
    {"BT", 0, 0},
    {"BX", 0, 0},
    {"CS", 1, 1},
    {"DP", 2, 2},
    {"Do", 1, 1},
    {"EMC", 0, 0},
    {"ET", 0, 0},
    {"EX", 0, 0},
    {"F", 0, 0},
    {"G", 1, 1},
    {"J", 1, 1},
    {"K", 4, 4},
    {"M", 1, 1},
    {"MP", 1, 1},
    {"Q", 0, 0},
    {"RG", 3, 3},
    {"S", 0, 0},
    {"SC", 1, kMostColourOperands},
    {"SCN", 1, kMostColourOperands},
    {"T*", 0, 0},
    {"TD", 2, 2},
    {"TJ", 1, 1},
    {"TL", 1, 1},
    {"Tc", 1, 1},
    {"Td", 2, 2},
    {"Tf", 2, 2},
    {"Tj", 1, 1},
    {"Tm", 6, 6},
    {"Tr", 1, 1},
    {"Ts", 1, 1},
    {"Tw", 1, 1},
    {"Tz", 1, 1},
    {"W", 0, 0},
    {"W*", 0, 0},
    {"b", 0, 0},
    {"b*", 0, 0},
    {"c", 6, 6},
    {"cm", 6, 6},
    {"cs", 1, 1},
    {"d", 2, 2},
    {"d0", 2, 2},
    {"d1", 6, 6},
    {"f", 0, 0},
    {"f*", 0, 0},
    {"g", 1, 1},
    {"gs", 1, 1},
    {"h", 0, 0},
    {"i", 1, 1},
    {"j", 1, 1},
    {"k", 4, 4},
    {"l", 2, 2},
    {"m", 2, 2},
    {"n", 0, 0},
    {"q", 0, 0},
    {"re", 4, 4},
    {"rg", 3, 3},
    {"ri", 1, 1},
    {"s", 0, 0},
    {"sc", 1, kMostColourOperands},
    {"scn", 1, kMostColourOperands},
    {"sh", 1, 1},
    {"v", 4, 4},
    {"w", 1, 1},
    {"y", 4, 4},
});

// The binary search below needs this order, so a misplaced entry stops the build. A prefix sorts
// before the longer name, as B, B*, BDC, and capitals come before small letters.
static_assert(std::ranges::is_sorted(kKnownOperators, {}, &KnownOperator::name));

// Null for an unknown name. Otherwise the pointer leads into the constant table and stays valid
// for the whole run.
const KnownOperator* known_operator(std::string_view name) {
    const auto found = std::ranges::lower_bound(kKnownOperators, name, {}, &KnownOperator::name);
    // lower_bound gives the first name not less than the wanted one, so equality still has to be
    // tested: "BA" would land on "BDC".
    return found != kKnownOperators.end() && found->name == name ? &*found : nullptr;
}

}  // namespace

void ContentShape::add(std::string_view operator_name, std::size_t operand_count) {
    const KnownOperator* known = known_operator(operator_name);
    if (known == nullptr) {
        // Between BX and EX unknown operators are permitted, so they count as faults only outside
        // such a section.
        if (compatibility <= 0) ++faults;
        return;
    }
    // A wrong operand count is a fault, but the operator still takes part in the nesting below.
    if (operand_count < known->least || operand_count > known->most) ++faults;
    if (operator_name == "q") saves.open();
    else if (operator_name == "Q") saves.close();
    else if (operator_name == "BT") texts.open();
    else if (operator_name == "ET") texts.close();
    else if (operator_name == "BX") ++compatibility;
    else if (operator_name == "EX") --compatibility;
}

// Faults may go down but not up, while both nestings have to stay equal.
bool reads_as_well(const ContentShape& before, const ContentShape& after) {
    return after.faults <= before.faults && after.saves == before.saves && after.texts == before.texts;
}

ContentShape content_shape(std::string_view content) {
    ContentShape shape;
    const std::uint64_t unreadable = for_each_content_op(content, [&](ContentOp& op) {
        shape.add(op.operator_name, op.operands.size());
        return true;
    });
    // Stretches the reader could not turn into operations never reach add, so their count joins
    // the faults here.
    shape.faults += unreadable;
    return shape;
}

// Builds the shape of one segment from operations already parsed, without reading the text again.
ContentShape content_shape(const std::vector<ContentOp>& ops, const ContentSegment& segment) {
    ContentShape shape;
    // The operations are in content order: the first that ends in the segment is found by halving.
    auto op = std::ranges::partition_point(ops, [&](const ContentOp& o) { return o.range.end <= segment.start; });
    // Stops at the first operation that ends past the segment; one that ends exactly at its end
    // still belongs to it.
    for (; op != ops.end() && op->range.end <= segment.end; ++op) {
        // An operation may begin before the segment. With a segment from 100, an operand at 92 is
        // left out and one at 102 is counted, as a reader starting at 100 would see it.
        const auto inside = std::ranges::count_if(
            op->operands, [&](const ContentOperand& operand) { return operand.range.start >= segment.start; });
        shape.add(op->operator_name, static_cast<std::size_t>(inside));
    }
    return shape;
}

std::expected<void, PdfError> check_rewritten_content(std::string_view before, std::string_view after,
                                                      const ContentShape* known) {
    const ContentShape new_shape = content_shape(after);
    // A shape the caller already has spares parsing the old content. A mismatch with it is not
    // final: the text itself is parsed next.
    if (known != nullptr && reads_as_well(*known, new_shape)) return {};
    if (reads_as_well(content_shape(before), new_shape)) return {};
    return std::unexpected(PdfError::unreadable_rewrite());
}

std::expected<void, PdfError> check_new_content(std::string_view content) {
    const ContentShape shape = content_shape(content);
    // A final level of 0 is not enough: "Q q" ends level too, but closes something never opened,
    // which the lowest level reveals.
    const auto closes = [](const ContentNesting& nesting) { return nesting.level == 0 && nesting.lowest == 0; };
    // Text objects may not nest, hence the limit of one open BT.
    if (shape.faults == 0 && closes(shape.saves) && closes(shape.texts) && shape.texts.highest <= 1) return {};
    return std::unexpected(PdfError::unreadable_rewrite());
}

}  // namespace velkora::pdf
