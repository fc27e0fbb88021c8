#pragma once
// Stream decoding: the /Filter chain of a stream with its /DecodeParms.
//
// FlateDecode (also written Fl) is decoded, with the TIFF predictor 2 (8 bits per component)
// and the PNG row filters, and ASCII85Decode (also written A85), which writers put over Flate;
// every other filter is PdfErrorKind::UnsupportedFilter and the caller decides what that means. Decoding never changes
// the stream; it returns new bytes. Pure functions; callable from any thread.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object.hpp"

namespace velkora::pdf {

// Lets /Filter, /DecodeParms and their values be indirect: takes a value and answers it with a
// top-level reference followed (the document's resolver gives Null when that fails). An empty
// function hands values back unchanged, so a reference stays a reference.
using ValueResolver = std::function<PdfObject(const PdfObject&)>;

struct DecodedBytes {
    std::string data;
    // Set when decompression stopped early: the data was damaged or cut off, or the output
    // reached kMaxDecodedStreamBytes. Readers may use the partial data; code that writes a
    // stream back must refuse a truncated one, or bytes of the file would be lost.
    bool truncated = false;
};

// Applies the stream's filters in order to `data`. Errors: UnsupportedFilter (the filter's
// name), StreamDecode (a /Filter of the wrong kind, undecodable Flate or ASCII85 data, an
// unsupported predictor). A failing filter ends the chain.
std::expected<DecodedBytes, PdfError> decode_stream(const PdfDictionary& dict, std::string_view data,
                                                    const ValueResolver& resolve = {});

// zlib-format decompression, after skipping leading NUL, HT, LF, CR and SP. Damaged data after
// at least one byte of output gives the bytes produced so far, marked truncated; damage before
// any output is StreamDecode "FlateDecode: ...".
std::expected<DecodedBytes, PdfError> inflate_zlib(std::string_view data);

// ASCII85 decoding: PDF white space is skipped, "z" outside a group is four zero bytes, a last
// group of n (2 to 4) characters gives n − 1 bytes, and "~>" ends the data (what follows is
// ignored; data without it ends at its end). Errors: StreamDecode "ASCII85Decode: ..." for a
// byte outside '!'..'u' (and not "z", "~" or white space), "~" without ">", "z" inside a
// group, a group above 2^32 − 1, a last group of one character.
std::expected<DecodedBytes, PdfError> decode_ascii85(std::string_view data);

}  // namespace velkora::pdf
