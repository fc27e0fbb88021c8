#pragma once
// Byte-range edits of content streams, collected while a page is examined and applied in one go.
//
// An edit names an operation by its index in an operation list of a PageTextScan (the page's
// joined content, or one interpreted form XObject) and replaces the operation's bytes; the edit
// is mapped back to one content stream through the stream segments of that content. Applying
// the set decodes, edits and compresses every stream once, however many of its operations
// change, and stores it again with /Filter /FlateDecode.
//
// Nothing is skipped silently: an operation that cannot be found, a range beyond the stream,
// edits that overlap and a group object that is no longer a stream all fail with EditFailed.
// Runs on the caller's thread; stores go through the document's own locks.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdf/content_interpreter.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object_id.hpp"

namespace velkora::pdf {

class PdfDocument;
struct PageTextScan;

inline constexpr std::string_view kEditFormNotParsed = "форма не разобрана";
inline constexpr std::string_view kEditOperatorNotFound = "оператор не найден";
inline constexpr std::string_view kEditAcrossStreams = "оператор на границе потоков";
inline constexpr std::string_view kEditBeyondStream = "правка выходит за конец потока";
inline constexpr std::string_view kEditsOverlap = "правки потока пересекаются";
inline constexpr std::string_view kEditTargetNotStream = "объект содержимого не поток";

// Replaces the bytes [start, end) of one decoded content stream; an empty replacement removes
// them.
struct ContentEdit {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string replacement;
    friend bool operator==(const ContentEdit&, const ContentEdit&) = default;
};

// The edits of one stream, in the order they were added; `stream` is the id of the first edit
// that named the stream's number.
struct ContentEditGroup {
    ObjectId stream;
    std::vector<ContentEdit> edits;
};

// The edits of one page examination, by stream object number (ascending).
struct ContentEditSet {
    std::map<std::uint32_t, ContentEditGroup> groups;
    bool empty() const { return groups.empty(); }
};

// Adds the replacement of operation `op_index` of `owner`'s operation list: the scan's `ops` for
// the page, the ParsedForm's for a form. Errors (EditFailed, nothing added): kEditFormNotParsed,
// kEditOperatorNotFound, kEditAcrossStreams.
std::expected<void, PdfError> locate_content_operator(const PageTextScan& scan, const ContentOwner& owner,
                                                      std::uint64_t op_index, std::string replacement,
                                                      ContentEditSet& edits);

// Applies every group in ascending object number: equal edits count once, the others are
// applied from the end of the stream backwards so the offsets still to come stay valid.
// Errors: EditFailed kEditsOverlap, kEditTargetNotStream, kEditBeyondStream; those of
// load_object, decode_stream (a stream that inflates only in part is refused as damaged) and
// flate_stream. Groups applied before an error stay stored.
std::expected<void, PdfError> apply_content_edits(PdfDocument& doc, ContentEditSet edits);

}  // namespace velkora::pdf
