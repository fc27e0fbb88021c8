#pragma once
// The operations a reading of a page walks, counted without interpreting it: the page's own
// operations and, each time it is painted, those of every form it paints, nesting and cycles cut
// where the interpreter cuts them (kMaxFormNesting, a form inside itself) and inline images
// weighted (reading_work.hpp). What it finds is never more than an interpretation counts, so a
// page whose count passes kMaxInterpretWork is refused exactly as its interpretation would refuse
// it, without the work.
//
// Each form's own operations and the forms it paints by name are read once per document and
// kept by it (shared_result), so a form painted by many pages, or many times, is parsed once.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "velkora-pdf/content.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object.hpp"
#include "velkora-pdf/object_id.hpp"

namespace velkora::pdf {
class PdfDocument;
}

namespace velkora::pdf::detail {

struct PaintedCount {
    std::uint64_t operations = 0;  // saturates far above kMaxInterpretWork
    // The form painted by the content itself whose paintings take more than half of them.
    std::optional<ObjectId> main_form;
};

// The count for a page's content, given as its operations or as its decoded bytes, under the
// page's own XObject resources. Of decoded bytes, only the operations up to the first past
// kMaxPageOperations are counted: the count is then less than an interpretation's, as above.
PaintedCount count_painted_operations(const PdfDocument& document, const std::vector<ContentOp>& ops,
                                      const PdfDictionary& xobjects);
PaintedCount count_painted_operations(const PdfDocument& document, std::string_view content,
                                      const PdfDictionary& xobjects);

// The refusal of a page whose count passes kMaxInterpretWork, naming its main form when it has
// one: "содержимое страницы слишком сложное (форма 12 0 R)".
std::optional<PdfError> painted_refusal(const PaintedCount& count);

}  // namespace velkora::pdf::detail
