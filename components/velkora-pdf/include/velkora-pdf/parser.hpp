#pragma once
// The object parser: builds PdfObject values from tokens. Direct objects, indirect objects
// ("n g obj ... endobj") and stream bodies, over the whole file or a decoded object stream.
//
// Tolerant inside arrays (an element that fails with a syntax error is dropped), strict inside
// dictionaries (a bad value fails the whole object), at most kMaxNestingDepth open arrays and
// dictionaries, and a stream reader that trusts /Length only when "endstream" really follows.
// Every failure is PdfErrorKind::Syntax. The results are owned by the caller; the functions keep
// no state, so several threads may parse the same bytes, each with its own cursor.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/lexer.hpp"
#include "velkora-pdf/object.hpp"

namespace velkora::pdf {

struct IndirectObject {
    ObjectId id;
    PdfObject object;
};

// An indirect object with the data of a stream left where it lies: the Stream's data is empty
// and `stream_data` tells which bytes of the parsed text it is. None for other objects.
struct IndirectObjectOutline {
    ObjectId id;
    PdfObject object;
    std::optional<ByteRange> stream_data;
};

// Answers the length of a stream whose /Length is an indirect reference, or none. The document
// loads the referenced object; an empty function always answers none (the cross-reference
// reader's choice). Must not recurse into the object being parsed.
using LengthResolver = std::function<std::optional<std::int64_t>(ObjectId)>;

// Builds one object whose first token the caller has already read. A non-negative Integer
// followed by a non-negative Integer and the keyword R is a Reference; otherwise the cursor is
// put back after the first integer. Error offsets are the cursor position on entry (just after
// `first`) unless the fault lies elsewhere.
std::expected<PdfObject, PdfError> parse_object(PdfCursor& cursor, PdfToken first);

// Reads a token (a lexical error is returned as it is) and hands it to parse_object.
std::expected<PdfObject, PdfError> parse_next_object(PdfCursor& cursor);

// Reads a token and succeeds when it is exactly this keyword; otherwise the error
// "ожидалось «kw», найдено <token>" at the position the cursor had before the call.
std::expected<void, PdfError> expect_keyword(PdfCursor& cursor, std::string_view keyword);

// Reads "number generation obj object [endobj]" from the cursor. A dictionary followed by
// "stream" becomes a Stream whose bytes read_stream_body reads; nothing after "endstream" is read.
// A missing "endobj" is no error. Generations above 65535 become 65535.
std::expected<IndirectObject, PdfError> parse_indirect_object(PdfCursor& cursor, const LengthResolver& lengths);

// parse_indirect_object without copying a stream's data: the same object, the same errors and
// the same cursor position after it.
std::expected<IndirectObjectOutline, PdfError> parse_indirect_object_outline(PdfCursor& cursor,
                                                                             const LengthResolver& lengths);

// Reads the bytes of a stream whose "stream" keyword has just been consumed and leaves the
// cursor past "endstream". /Length (direct Integer, or a Reference through `lengths`) is used
// only when "endstream" follows it after whitespace and comments; otherwise the data runs to the
// first "endstream", less one line end before it.
std::expected<PdfStream, PdfError> read_stream_body(PdfCursor& cursor, PdfDictionary dict,
                                                    const LengthResolver& lengths);

// Where read_stream_body finds the data of a stream of `dict`, found the same way and leaving
// the cursor in the same place, without copying it.
std::expected<ByteRange, PdfError> find_stream_body(PdfCursor& cursor, const PdfDictionary& dict,
                                                    const LengthResolver& lengths);

}  // namespace velkora::pdf
