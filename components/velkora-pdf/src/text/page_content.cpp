/*
 * Adds drawing content to a page while leaving its existing streams as they are. An append puts
 * the old content between a shared q stream and a shared Q stream, so that graphics state changes
 * made there, if its own q and Q balance, are undone before the new piece, which follows inside
 * its own q and Q. An insertion goes ahead only when its target is among the pieces already
 * appended. Both then rewrite the page object with a direct Contents array.
 */
#include "velkora-pdf/page_content.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/content_check.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/writer.hpp"

namespace velkora::pdf {
namespace {

// appended_page_streams compares decoded data with these exact bytes, so another spelling would
// make it miss pages already wrapped.
constexpr std::string_view kOpenBytes = "q\n";
constexpr std::string_view kCloseBytes = "\nQ\n";

struct SharedWrapping {
    ObjectId open;
    ObjectId close;
};

// The document's shared open and close streams, made on first use. Two first appends at once
// may each make a pair; the later pair stays in the slots, and both are sound content.
std::expected<SharedWrapping, PdfError> shared_wrapping(PdfDocument& doc) {
    const std::optional<ObjectId> open = doc.content_open_stream.get();
    const std::optional<ObjectId> close = doc.content_close_stream.get();
    if (open && close) return SharedWrapping{*open, *close};
    VELKORA_TRY(const std::uint32_t open_number, add_plain_stream(doc, kOpenBytes));
    VELKORA_TRY(const std::uint32_t close_number, add_plain_stream(doc, kCloseBytes));
    const SharedWrapping made{ObjectId{open_number, 0}, ObjectId{close_number, 0}};
    // Set only once both streams exist: if the second add fails, the slots keep their old values
    // and a later call tries again.
    doc.content_open_stream.set(made.open);
    doc.content_close_stream.set(made.close);
    return made;
}

// The elements of a page's /Contents: an array's elements; a referenced array's elements; a
// single reference on its own; nothing for anything else.
std::expected<PdfArray, PdfError> content_elements(const PdfDocument& doc, const PdfObject* contents) {
    if (contents == nullptr) return PdfArray{};
    if (const PdfArray* direct = contents->array()) return *direct;
    if (const ObjectId* reference = contents->reference()) {
        VELKORA_TRY(std::optional<PdfArray> referenced, load_array(doc, *reference));
        if (referenced) return std::move(*referenced);
        return PdfArray{*contents};
    }
    return PdfArray{};
}

}  // namespace

std::expected<std::uint32_t, PdfError> add_plain_stream(PdfDocument& doc, std::string_view bytes) {
    PdfStream stream;
    stream.dict.insert("Length", PdfObject::make_integer(static_cast<std::int64_t>(bytes.size())));
    stream.data = std::string(bytes);
    VELKORA_TRY(const std::uint32_t number, next_object_number(doc));
    set_object(doc, number, 0, PdfObject::make_stream(std::move(stream)));
    return number;
}

namespace {

// The stream of `content` as an appended piece, stored under a fresh number.
std::expected<ObjectId, PdfError> store_appended_stream(PdfDocument& doc, std::string_view content) {
    std::string data;
    data.reserve(content.size() + 6);
    // The wrapping adds 6 bytes, turning "0 g" into "\nq\n0 g\nQ\n". Starting with a q, the piece
    // can't equal kCloseBytes, which appended_page_streams leaves out.
    data += "\nq\n";
    data += content;
    data += "\nQ\n";
    // Checked before a number is taken, so refused content stores no object for this piece.
    VELKORA_TRY_VOID(check_new_content(data));
    VELKORA_TRY(const std::uint32_t number, next_object_number(doc));
    VELKORA_TRY(PdfStream stream, flate_stream(PdfDictionary{}, data));
    set_object(doc, number, 0, PdfObject::make_stream(std::move(stream)));
    return ObjectId{number, 0};
}

// Adds `content` to the page as a new stream: after everything, or before the element `before`
// of its /Contents array.
std::expected<ObjectId, PdfError> add_page_stream(PdfDocument& doc, std::uint64_t page_index, std::string_view content,
                                                  std::optional<ObjectId> before) {
    VELKORA_TRY(PdfDictionary page, page_dictionary(doc, page_index));
    VELKORA_TRY(const PageEntry entry, page_entry(doc, page_index));
    VELKORA_TRY(PdfArray elements, content_elements(doc, page.find("Contents")));
    ObjectId added;
    if (before) {
        const auto at = std::find(elements.begin(), elements.end(), PdfObject::make_reference(*before));
        if (at == elements.end()) return std::unexpected(PdfError::edit_failed(std::string(kNotAnAppendedStream)));
        VELKORA_TRY(added, store_appended_stream(doc, content));
        elements.insert(at, PdfObject::make_reference(added));
    } else {
        VELKORA_TRY(const SharedWrapping wrapping, shared_wrapping(doc));
        VELKORA_TRY(added, store_appended_stream(doc, content));
        const PdfObject open = PdfObject::make_reference(wrapping.open);
        // The first append turns [A] into [open, A, close, X]; a second finds open in front and
        // gives [open, A, close, X, Y]. A page without content becomes [open, close, X].
        if (elements.empty() || elements.front() != open) {
            elements.insert(elements.begin(), open);
            elements.push_back(PdfObject::make_reference(wrapping.close));
        }
        elements.push_back(PdfObject::make_reference(added));
    }
    page.insert("Contents", PdfObject::make_array(std::move(elements)));
    // The dictionary was edited as a copy; storing it under the page's own number and generation
    // keeps references to the page valid.
    set_object(doc, entry.object_id.number, entry.object_id.generation, PdfObject::make_dictionary(std::move(page)));
    return added;
}

}  // namespace

std::expected<ObjectId, PdfError> append_page_content(PdfDocument& doc, std::uint64_t page_index,
                                                      std::string_view content) {
    return add_page_stream(doc, page_index, content, std::nullopt);
}

// Recognises the wrapping by decoded bytes, not by the document's slots. After the first close
// stream, each later stream counts unless it is a close stream too: [open, A, close, X, Y] gives X
// and Y. If the first stream isn't exactly the open bytes, the list is empty.
std::expected<std::vector<ObjectId>, PdfError> appended_page_streams(const PdfDocument& doc, std::uint64_t page_index) {
    VELKORA_TRY(const std::vector<PageContentStream> streams, page_content_streams(doc, page_index));
    std::vector<ObjectId> appended;
    if (streams.empty() || streams.front().content.data != kOpenBytes) return appended;
    bool closed = false;
    for (const PageContentStream& stream : streams) {
        if (closed && stream.content.data != kCloseBytes) appended.push_back(stream.id);
        closed = closed || stream.content.data == kCloseBytes;
    }
    return appended;
}

// The new piece lands just before its target and so is painted beneath it: N before X turns [open,
// A, close, X] into [open, A, close, N, X]. A target within the old content is refused.
std::expected<ObjectId, PdfError> insert_page_content_before(PdfDocument& doc, std::uint64_t page_index,
                                                             std::string_view content, ObjectId before) {
    VELKORA_TRY(const std::vector<ObjectId> appended, appended_page_streams(doc, page_index));
    if (std::find(appended.begin(), appended.end(), before) == appended.end())
        return std::unexpected(PdfError::edit_failed(std::string(kNotAnAppendedStream)));
    return add_page_stream(doc, page_index, content, before);
}

}  // namespace velkora::pdf
