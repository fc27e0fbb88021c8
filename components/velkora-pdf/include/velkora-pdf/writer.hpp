#pragma once
// The object writer: PDF syntax for values, Flate compression of new streams, and the reference
// walks that the file writers use to keep and renumber objects.
//
// The output form is canonical and compact, so one value always gives the same bytes:
//   - strings always in upper-case hexadecimal ("<00AB10>", "<>" when empty);
//   - names with "#xx" escapes for bytes 0-32, 127-255 and # % ( ) / < > [ ] { };
//   - arrays with one space between elements and none inside the brackets;
//   - dictionaries in key byte order, one space between a key and its value, nothing between
//     entries ("<</Filter /FlateDecode/Length 12>>");
//   - streams with /Length set from the stored bytes on the written copy only.
// Reals: a whole value below 1e15 in magnitude is written as an integer (-0.0 as "0"); other
// values in fixed notation with 4 decimals, trailing zeros and a trailing point removed. Non-zero
// values below 0.01 in magnitude keep up to 10 decimals instead, so tiny font matrices and
// pattern values survive a rewrite. Not-a-number and infinities, which PDF cannot express, are
// written as "0". No form ever uses an exponent.
//
// Writing appends to a byte buffer owned by the caller and cannot fail. Everything here is a pure
// function of its arguments; callable from any thread.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object.hpp"
#include "velkora-pdf/object_id.hpp"

namespace velkora::pdf {

// Appends the value's syntax to `out`. Indirect-object framing ("n g obj", "endobj") belongs to
// the file writers. Reals are written as write_real writes them, except that values below 1 in
// magnitude keep up to ten decimals, so matrices of fonts and forms survive a whole rewrite.
void write_object(const PdfObject& value, std::string& out);
void write_dictionary(const PdfDictionary& dict, std::string& out);
// `name` is the name's bytes without the slash.
void write_name(std::string_view name, std::string& out);
void write_real(double value, std::string& out);

// Appends content-stream bytes to `out` with one blank before them where the last byte of `out`
// and the first of `piece` are both regular (neither white space nor a delimiter), so that
// tokens written apart never run into one: "/F4 9 Tf" and "77 Tz" join as "/F4 9 Tf 77 Tz", not
// as the unknown operator "Tf77". Bytes that already keep their tokens apart join unchanged.
void append_content(std::string& out, std::string_view piece);

// A stream as write_object writes it, in the parts around its data, for data written apart:
// write_stream_head gives the dictionary with /Length set to `length` and the "stream" line,
// kStreamTail follows the data.
void write_stream_head(const PdfDictionary& dict, std::uint64_t length, std::string& out);
inline constexpr std::string_view kStreamTail = "\nendstream";

// Compresses `data` in the zlib format at level 6 into a stream of `dict` (taken over) without
// /DecodeParms and /Length and with /Filter /FlateDecode; /Length is supplied when the stream is
// written. Error: EditFailed "сжатие потока: ..." with zlib's text.
std::expected<PdfStream, PdfError> flate_stream(PdfDictionary dict, std::string_view data);

// Appends every Reference inside `value`, depth first: array elements in order, dictionary and
// stream-dictionary values in key order (stream data is not scanned). Repeats are appended again.
void collect_references(const PdfObject& value, std::vector<ObjectId>& out);

// Old object number to new id. Lookups use the number alone; the old generation plays no part.
using RenumberTable = std::unordered_map<std::uint32_t, ObjectId>;

// A deep copy in which each Reference found in `table` points to its new id and every other
// Reference becomes Null. Stream data is copied unchanged.
PdfObject renumber_references(const PdfObject& value, const RenumberTable& table);
PdfDictionary renumber_dictionary(const PdfDictionary& dict, const RenumberTable& table);

}  // namespace velkora::pdf
