#pragma once
// Punctuation that a producer set in a run of its own right after a word, with no space between
// (a period in the upright font after an italic word): the word's rewrite carries it along, so
// that it stays at the end of the new word instead of where the old word ended.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/page_words.hpp"

namespace velkora::pdf::detail {

struct GluedRun {
    const PdfWord* word = nullptr;  // the punctuation as the page's words give it
    std::uint32_t op_index = 0;     // its text-showing operation, later than the word's
    // Whether the operators between the two place the run themselves (a text object of its own,
    // a Td): the run then stays where it is when the word's operation grows or shrinks.
    bool placed = false;
    double width = 0.0;  // the run's advance in its text space, once measured
};

// The punctuation run glued to the end of `word`, shown in `ops` by an operation of its own that
// follows the word's with nothing between them but operators that change neither the glyphs
// shown nor the coordinates (a new text object and its placing included); none when there is no
// such run.
std::optional<GluedRun> glued_punctuation(const PageTextScan& scan, const std::vector<ContentOp>& ops,
                                          const PdfWord& word);

// The run's operation rewritten to show its punctuation `lead` thousandths of its text space
// further left (a TJ number) and what follows it in the operation `trail` thousandths further left.
std::expected<std::string, PdfError> shift_glued_run(const ContentOp& op, const PdfWord& run, double lead,
                                                     double trail);

}  // namespace velkora::pdf::detail
