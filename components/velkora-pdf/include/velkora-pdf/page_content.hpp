#pragma once
// Content drawn over an existing page, after everything the page already shows.
//
// A page's own content is wrapped once between two streams that the whole document shares, one
// holding only "q\n" and one holding only "\nQ\n", so that whatever graphics state the old
// content leaves behind (a matrix, a clip, colours) ends before the new content starts. Each
// appended piece is a stream of its own, "\nq\n" + content + "\nQ\n", Flate-compressed, so
// appended pieces cannot disturb one another either. The page's own streams are never changed:
// the page's /Contents becomes a direct array [open, old..., close, appended 1, appended 2, ...].
//
// The shared streams are made on the first append to any page of the document and remembered in
// its `content_open_stream` and `content_close_stream` slots. A page counts as wrapped only when
// the first element of its /Contents is this document's open stream; a page wrapped by an
// earlier session (a file saved and opened again) is wrapped once more.
//
// Every change is a new or replaced object of the document's changed-object table; the page
// dictionary is stored last, so an error leaves the page as it was. Not atomic: callers
// serialise the edits of one document.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object_id.hpp"

namespace velkora::pdf {

class PdfDocument;

// Appends `content` (operators and operands, any length, also empty) to page `page_index` as a
// new stream drawn after everything the page shows, and answers that stream's id (a fresh
// number, generation 0). A /Contents array held in an object of its own is left unchanged; the
// page gets a direct copy. Errors: NoSuchPage; those of page_dictionary and load_object (the
// page's /Contents object); EditFailed when compression fails or object numbers run out;
// UnreadableRewrite for content that check_new_content refuses, nothing stored then.
std::expected<ObjectId, PdfError> append_page_content(PdfDocument& doc, std::uint64_t page_index,
                                                      std::string_view content);

// The page's streams drawn after its own content was closed: those that follow, in /Contents, a
// stream holding only "\nQ\n" on a page whose first stream holds only "q\n" (the streams of
// earlier appends, in this session or an earlier one), in their order. There the graphics state
// is the page's own, so content can be drawn before any of them. None on a page never appended
// to.
std::expected<std::vector<ObjectId>, PdfError> appended_page_streams(const PdfDocument& doc, std::uint64_t page_index);

// append_page_content, but the new stream is drawn right before `before`, one of the page's
// appended_page_streams, instead of after everything. Errors: those of append_page_content;
// EditFailed kNotAnAppendedStream when `before` is not one of them.
inline constexpr std::string_view kNotAnAppendedStream = "поток не из дописанных к странице";
std::expected<ObjectId, PdfError> insert_page_content_before(PdfDocument& doc, std::uint64_t page_index,
                                                             std::string_view content, ObjectId before);

// Stores `bytes` unchanged as a new stream whose dictionary holds only /Length, under a fresh
// number with generation 0, and answers the number. Error: EditFailed when numbers run out.
std::expected<std::uint32_t, PdfError> add_plain_stream(PdfDocument& doc, std::string_view bytes);

}  // namespace velkora::pdf
