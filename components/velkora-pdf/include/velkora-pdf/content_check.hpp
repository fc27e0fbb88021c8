#pragma once
// The check of a rewritten content stream: what a strict reader of the new bytes would stumble
// over, compared with what it stumbled over in the old ones.
//
// A stream's shape is the number of its faults (operators that no reader knows, operators with
// an operand count they refuse, bytes the lexer cannot read) and how its q/Q and BT/ET pairs
// nest. A rewrite passes when the new stream has no more faults than the old one and its pairs
// nest exactly as before; any other rewrite would make readers draw less of the page than it
// had, so it is refused (PdfErrorKind::UnreadableRewrite) before it is stored. A stream added to
// a page must have no faults and pairs of its own that close.
//
// Unknown operators between BX and EX are no faults, as readers ignore them there. Pure functions;
// one tokenisation of the bytes checked.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "velkora-pdf/content.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdf/joined_content.hpp"

namespace velkora::pdf {

// How one kind of pair nests through a stream, counted from 0 at its start: where it ends, and
// the lowest and highest it reaches on the way.
struct ContentNesting {
    std::int64_t level = 0;
    std::int64_t lowest = 0;
    std::int64_t highest = 0;

    void open() { highest = std::max(highest, ++level); }
    void close() { lowest = std::min(lowest, --level); }
    friend bool operator==(const ContentNesting&, const ContentNesting&) = default;
};

struct ContentShape {
    std::uint64_t faults = 0;
    ContentNesting saves;            // q, Q
    ContentNesting texts;            // BT, ET
    std::int64_t compatibility = 0;  // BX sections open

    // Takes in one operation of the stream, of which `operand_count` operands lie in it.
    void add(std::string_view operator_name, std::size_t operand_count);
};

// Whether a stream of shape `after` reads as well as one of shape `before`.
bool reads_as_well(const ContentShape& before, const ContentShape& after);

// The shape of a decoded content stream.
ContentShape content_shape(std::string_view content);

// The shape of one stream of a page as the page's operations give it: the operations whose
// operator lies in `segment`, with their operands that lie in it too (a stream read alone ends
// its operations there). Lexical faults are not among the operations, so a stream that has some
// shows fewer faults here than content_shape finds.
ContentShape content_shape(const std::vector<ContentOp>& ops, const ContentSegment& segment);

// Checks `after`, the new bytes of a stream whose old bytes are `before`. `known`, when given,
// is the old stream's shape from the operations a page scan already holds; the old bytes are
// then tokenised only when the new ones do not read as well as it says. Error:
// UnreadableRewrite.
std::expected<void, PdfError> check_rewritten_content(std::string_view before, std::string_view after,
                                                      const ContentShape* known = nullptr);

// Checks `content`, a stream added to a page: no faults, every q closed by a Q and every BT by an
// ET, none closed before it is opened, and no text object inside another. Error:
// UnreadableRewrite.
std::expected<void, PdfError> check_new_content(std::string_view content);

}  // namespace velkora::pdf
