// The verdicts on page contents: their keys, and the refusals of reading and of drawing.

#include "velkora-pdf/content_verdicts.hpp"

#include <string>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/limits.hpp"
#include "velkora-pdf/page_marks.hpp"
#include "velkora-pdf/page_text_update.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/writer.hpp"

#include "text/painted_operations.hpp"
#include "text/text_errors.hpp"

namespace velkora::pdf {

// Builds the keys under which verdicts on page contents are looked up, and uses them to tell
// whether a page is refused for reading or for drawing. One key names only the content streams;
// the other adds the resources they are painted with. kept_page_refusal looks up both, and
// page_drawing_refusal starts from it, then tries a kept operation count, then the page marks, and
// last a bare count of operations.
std::string streams_key_of(const std::vector<ObjectId>& streams) {
    std::string key = "streams|";
    for (const ObjectId id : streams) key += fmt::format("{} {} ", id.number, id.generation);
    return key;
}

// The resources are written out into the key, so the same streams painted with other resources get
// another key. Streams 5 0 and 7 0 begin it as "content|5 0 7 0 |", and the prefix keeps it apart
// from a key of streams_key_of.
std::string content_key_of(const std::vector<ObjectId>& streams, const PdfDictionary& resources) {
    std::string key = "content|";
    for (const ObjectId id : streams) key += fmt::format("{} {} ", id.number, id.generation);
    key += "|";
    write_object(PdfObject::make_dictionary(resources), key);
    return key;
}

std::expected<std::string, PdfError> page_content_key(const PdfDocument& document, std::uint64_t page_index) {
    VELKORA_TRY(const std::vector<ObjectId> ids, page_content_ids(document, page_index));
    VELKORA_TRY(const PdfDictionary resources, page_resources(document, page_index));
    return content_key_of(ids, resources);
}

// The streams key goes first because it needs no resources: a refusal kept under it is found even
// when the resources cannot be read. Failing to get the ids or the resources gives nullopt, so an
// empty answer means only that no refusal was found.
std::optional<PdfError> kept_page_refusal(const PdfDocument& document, std::uint64_t page_index) {
    const auto ids = page_content_ids(document, page_index);
    if (!ids) return std::nullopt;
    if (auto kept = find_content_verdict(document, streams_key_of(*ids)); kept && kept->refusal) return kept->refusal;
    const auto resources = page_resources(document, page_index);
    if (!resources) return std::nullopt;
    if (auto kept = find_content_verdict(document, content_key_of(*ids, *resources)); kept && kept->refusal)
        return kept->refusal;
    return std::nullopt;
}

namespace {

std::optional<PdfError> drawing_refusal(std::uint64_t operations) {
    // The limit is inclusive: a page with exactly kMaxDrawnPageOperations is still drawn.
    if (operations <= kMaxDrawnPageOperations) return std::nullopt;
    return PdfError::too_complex(std::string(detail::kTooManyDrawnOperations));
}

// The operations of a page whose reading failed short of its limits, counted without reading it.
std::uint64_t counted_operations(const PdfDocument& document, std::uint64_t page_index) {
    std::uint64_t content_bytes = 0;
    const auto inputs = read_page_inputs(document, page_index, content_bytes);
    // Inputs that cannot be read count as 0 operations, so the drawing limit does not turn their
    // failure into a refusal.
    if (!inputs) return 0;
    return detail::count_painted_operations(document, inputs->content.bytes, inputs->dictionaries.xobjects).operations;
}

}  // namespace

std::optional<PdfError> page_drawing_refusal(const PdfDocument& document, std::uint64_t page_index) {
    if (auto refused = kept_page_refusal(document, page_index)) return refused;
    if (const auto key = page_content_key(document, page_index)) {
        // A refusal kept under this key was already returned above, so only the count is left to
        // compare, and the page need not be read.
        if (const auto kept = find_content_verdict(document, *key)) return drawing_refusal(kept->operations);
    }
    const auto marks = page_marks(document, page_index);
    if (marks) return drawing_refusal(marks->operations);
    // Only TooComplex is passed on as a refusal. After any other failure the operations are
    // counted separately, and that count alone can refuse the page.
    if (marks.error().kind() == PdfErrorKind::TooComplex) return marks.error();
    return drawing_refusal(counted_operations(document, page_index));
}

}  // namespace velkora::pdf
