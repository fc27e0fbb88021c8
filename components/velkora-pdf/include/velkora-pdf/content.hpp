#pragma once
// The content-stream tokenizer: cuts a decoded content stream into operations (operands then
// operator) and records the byte range of every operand and of every element of an array
// operand, so that one string of a text-showing operation can be rewritten and the rest of the
// stream left untouched.
//
// It never fails: broken tokens are skipped, unclosed arrays and dictionaries end at the end of
// the data, an inline image without "EI" runs to the end, operands left without an operator are
// dropped. Arrays and dictionaries nested deeper than kMaxNestingDepth are skipped whole.
// The operations own their values (nothing points into the content bytes); no shared state.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdf/lexer.hpp"
#include "velkora-pdf/object.hpp"

namespace velkora::pdf {

struct ContentOperand {
    // The value; never a Reference or a Stream ("R" is an operator here).
    PdfObject value;
    // From the operand's first byte to the byte after it; arrays and dictionaries from their
    // opening to after their closing bracket.
    ByteRange range;
    // For an array operand, one range per element in order (a nested array or dictionary is one
    // element); empty otherwise.
    std::vector<ByteRange> element_ranges;
};

struct ContentOp {
    // The operator keyword ("Tj", "cm", ...); "BI" for an inline image, which has no operands and
    // whose range covers "BI" up to its "EI".
    std::string operator_name;
    std::vector<ContentOperand> operands;
    // From the first operand (the operator when there is none) to the byte after the operator.
    ByteRange range;
};

// The operations of a decoded content stream, in stream order.
std::vector<ContentOp> parse_content_ops(std::string_view content);

// The same operations lent to `visit` one at a time, in stream order, without keeping them: the
// operation lent is overwritten by the next one (a visitor that keeps one moves it out). `visit`
// answers whether to go on; reading a stream once this way allocates no list per operation.
// Answers how many unreadable tokens the reading skipped (a literal or hexadecimal string left
// open, a character no token starts with, a number that is none).
std::uint64_t for_each_content_op(std::string_view content, const std::function<bool(ContentOp&)>& visit);

// The operations from `start` on, where `start` is 0 or the end of an operation of the same
// content (the tokenizer holds nothing there, so they come out as parse_content_ops gives them),
// up to and including the first one whose range end `stop` accepts, or to the end of the data.
std::vector<ContentOp> parse_content_ops_from(std::string_view content, std::uint64_t start,
                                              const std::function<bool(std::uint64_t end)>& stop);

struct ContentArray {
    PdfArray value;
    std::vector<ByteRange> element_ranges;
};

// Reads an array whose "[" the cursor has just passed, up to after its "]", the end of the data,
// or an operator keyword (the cursor is then put back on the keyword).
ContentArray parse_content_array(PdfCursor& cursor);

// Reads a dictionary whose "<<" the cursor has just passed, up to after its ">>" or the end.
PdfDictionary parse_content_dict(PdfCursor& cursor);

}  // namespace velkora::pdf
