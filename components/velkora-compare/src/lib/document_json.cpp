/*
 * Writes a compared document as a JSON tree, with box_union alongside as the box helper the layout
 * code uses. document_json calls down through blocks, lines, tokens and word refs to boxes, and
 * each level builds its children's array before moving it into its own object. Absent optional
 * values and non-finite numbers become null, so their keys stay present. The strings and keys are
 * part of the output format, and changing one changes what readers of the JSON see.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "velkora-compare/document.hpp"

namespace velkora::compare {
namespace {

// Both branches are wrapped in Json because the conditional operator needs one common type.
template <class T>
Json optional_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace

// The smallest box around both: {0, 0, 10, 10} and {5, -2, 20, 8} give {0, -2, 20, 10}. This
// relies on x0 <= x1 and y0 <= y1 in each.
CompareBox box_union(const CompareBox& a, const CompareBox& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

const char* source_kind_name(CompareSourceKind kind) {
    switch (kind) {
        case CompareSourceKind::PdfNative: return "pdfNative";
        case CompareSourceKind::PdfScan: return "pdfScan";
        case CompareSourceKind::Docx: return "docx";
        case CompareSourceKind::Xlsx: return "xlsx";
        case CompareSourceKind::Text: return "text";
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler that
    // checks switches can point out a newly added kind.
    return "pdfNative";
}

const char* block_kind_name(CompareBlockKind kind) {
    switch (kind) {
        case CompareBlockKind::Paragraph: return "paragraph";
        case CompareBlockKind::Heading: return "heading";
        case CompareBlockKind::TableRow: return "tableRow";
        case CompareBlockKind::ListItem: return "listItem";
    }
    return "paragraph";
}

Json number_json(double value) {
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(value)) return nullptr;
    return value;  // the JSON writer prints doubles in their shortest round-trip form
}

// Chosen by the argument's type: a float cast to double before the call would take the other
// overload and be written with its long digits.
Json number_json(float value) {
    if (!std::isfinite(value)) return nullptr;
    // The float's own shortest digits, read back as the double nearest to them, which the JSON
    // writer prints with the same digits: 0.8f is written as 0.8, not 0.800000011920929.
    char digits[64];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    double widened = 0.0;
    // to_chars adds no terminating zero, so the end it returned bounds the text to read. The
    // shortest form of a finite float fits well within 64 characters.
    std::from_chars(digits, written.ptr, widened);
    return widened;
}

Json box_json(const CompareBox& box) {
    Json out = Json::object();
    out["x0"] = number_json(box.x0);
    out["y0"] = number_json(box.y0);
    out["x1"] = number_json(box.x1);
    out["y1"] = number_json(box.y1);
    return out;
}

Json word_ref_json(const WordRef& ref) {
    Json out = Json::object();
    out["page"] = ref.page;
    out["wordId"] = ref.word_id;
    out["bbox"] = box_json(ref.bbox);
    return out;
}

// Unlike the page, y has no optional state of its own; it is null only when it is not finite.
Json token_place_json(const TokenPlace& place) {
    Json out = Json::object();
    out["page"] = optional_json(place.page);
    out["y"] = number_json(place.y);
    out["line"] = place.line;
    return out;
}

Json token_json(const CompareToken& token) {
    Json refs = Json::array();
    for (const WordRef& ref : token.refs) refs.push_back(word_ref_json(ref));
    Json out = Json::object();
    out["text"] = token.text;
    out["key"] = token.key;
    out["refs"] = std::move(refs);
    out["place"] = token_place_json(token.place);
    out["ocr"] = token.ocr;
    out["confidence"] = number_json(token.confidence);
    out["boilerplate"] = token.boilerplate;
    return out;
}

Json line_json(const CompareLine& line) {
    Json tokens = Json::array();
    for (const CompareToken& token : line.tokens) tokens.push_back(token_json(token));
    Json out = Json::object();
    out["tokens"] = std::move(tokens);
    // A line without a box gets null, which stays distinct from a real box of zeros.
    out["bbox"] = line.bbox ? box_json(*line.bbox) : Json(nullptr);
    out["page"] = optional_json(line.page);
    return out;
}

Json block_json(const CompareBlock& block) {
    Json lines = Json::array();
    for (const CompareLine& line : block.lines) lines.push_back(line_json(line));
    Json out = Json::object();
    out["kind"] = block_kind_name(block.kind);
    out["page"] = optional_json(block.page);
    out["lines"] = std::move(lines);
    return out;
}

Json document_json(const CompareDocument& document) {
    Json blocks = Json::array();
    for (const CompareBlock& block : document.blocks) blocks.push_back(block_json(block));
    // Each page size is a pair, width before height, in the order of the document's pages vector.
    Json sizes = Json::array();
    for (const ComparePageSize& size : document.page_sizes)
        sizes.push_back(Json::array({number_json(size.width), number_json(size.height)}));
    Json out = Json::object();
    out["kind"] = source_kind_name(document.kind);
    out["name"] = document.name;
    out["blocks"] = std::move(blocks);
    out["pageSizes"] = std::move(sizes);
    return out;
}

}  // namespace velkora::compare
