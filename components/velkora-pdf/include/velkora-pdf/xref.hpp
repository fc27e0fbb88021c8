#pragma once
// Cross-reference and trailer reading: where each object of a file lies.
//
// load_xref finds the last "startxref", follows the chain of sections backwards through /Prev
// and /XRefStm, reads classic "xref" tables and cross-reference streams (/Type /XRef), and
// returns, for each object number, the newest entry, plus the trailer merged from all sections.
// There is no repair: a file whose cross-reference cannot be read does not open.
//
// Objects stored in object streams (XrefInObjectStream) are not read here: the document loads
// the object stream, decodes it and parses the object out of it.
//
// load_xref keeps no state; the table it returns is the caller's and is never changed afterwards
// by this layer, so it may be read from any number of threads.

#include <cstdint>
#include <expected>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object.hpp"

namespace velkora::pdf {

struct XrefFree {
    friend bool operator==(const XrefFree&, const XrefFree&) = default;
};
struct XrefInFile {
    // Offset of the object's "number generation obj", from the start of the bytes read.
    std::uint64_t offset = 0;
    std::uint16_t generation = 0;
    friend bool operator==(const XrefInFile&, const XrefInFile&) = default;
};
struct XrefInObjectStream {
    std::uint32_t stream = 0;  // object number of the object stream
    std::uint32_t index = 0;   // position of the object in that stream's header
    friend bool operator==(const XrefInObjectStream&, const XrefInObjectStream&) = default;
};

using XrefEntry = std::variant<XrefFree, XrefInFile, XrefInObjectStream>;

struct XrefTable {
    // At most one entry per object number: the newest section's wins, free entries included,
    // except that a classic table's free entry gives way to the entry of the stream its own
    // /XRefStm names (hybrid files list their packed objects as free in the table).
    std::unordered_map<std::uint32_t, XrefEntry> entries;
    // Every key of the newest section's trailer, and from each older section the keys that no
    // newer one has. A cross-reference stream's trailer is its whole stream dictionary (with
    // /Type, /W, /Index, /Filter, /Length and the rest). Always holds /Root.
    PdfDictionary trailer;
    // The offset written after the last "startxref".
    std::uint64_t startxref = 0;
    // Whether the section at `startxref` is a cross-reference stream.
    bool newest_is_stream = false;
};

// Reads the cross-reference of a file. `bytes` is the file from its "%PDF-" header on; all
// offsets count from its start. Errors: NoStartxref, BadXref, or a Syntax error of the lexer.
std::expected<XrefTable, PdfError> load_xref(std::string_view bytes);

// The elements of an array as non-negative integers: an Integer above 0 unchanged, a whole Real
// above 0 by the integer rule, 0 for everything else. Used for /W.
std::vector<std::uint64_t> read_integer_array(const PdfArray& items);

}  // namespace velkora::pdf
