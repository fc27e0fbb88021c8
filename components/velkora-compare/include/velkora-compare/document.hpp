#pragma once
// The comparable document: the text of one side of a comparison as blocks in reading order,
// lines inside the blocks and tokens (words) inside the lines. Every source (PDF pages, DOCX,
// spreadsheets, plain text) is reduced to this shape; the diff walks the tokens block by block,
// line by line, token by token.
//
// All records are plain values: copies are deep copies. Boxes are in page points with the
// origin at the lower-left corner of the page and y upward, so a larger y is higher on the page.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkora::compare {

using Json = nlohmann::ordered_json;

// What a side was made from.
enum class CompareSourceKind : std::uint8_t {
    PdfNative = 0,  // some page was laid out from its own words
    PdfScan = 1,    // every page was laid out from recognised lines
    Docx = 2,
    Xlsx = 3,
    Text = 4,  // TXT and MD
};

enum class CompareBlockKind : std::uint8_t {
    Paragraph = 0,
    Heading = 1,
    TableRow = 2,
    ListItem = 3,  // only the text readers make these
};

struct CompareBox {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;

    friend bool operator==(const CompareBox&, const CompareBox&) = default;
};

// The smallest box holding both.
CompareBox box_union(const CompareBox& a, const CompareBox& b);

// One page word a token was made of.
struct WordRef {
    std::uint64_t page = 0;
    std::uint64_t word_id = 0;  // the page word's id
    CompareBox bbox;

    friend bool operator==(const WordRef&, const WordRef&) = default;
};

// Where a token stands. Paged sources: the page, the top edge of the token's line and the
// document-wide number of that line. Text sources: no page; y and line are both the line number.
struct TokenPlace {
    std::optional<std::uint64_t> page;
    double y = 0.0;
    std::uint64_t line = 0;

    friend bool operator==(const TokenPlace&, const TokenPlace&) = default;
};

// How a table cell's line end parts a token from the next one, without a hyphen: whether the
// token's line had room left there for the next one's first letter. A line left without room was
// more likely cut inside a word; the comparison decides by the other side's words.
enum class CellLineEnd : std::uint8_t { None, Room, Full };

struct CompareToken {
    std::string text;           // the word as shown
    std::string key;            // token_key of the text under the comparison's options; may be empty
    std::vector<WordRef> refs;  // none for text sources, several after a hyphenated join
    TokenPlace place;
    bool ocr = false;
    float confidence = 1.0f;                        // of the recognised line; 1 for every other token
    bool boilerplate = false;                       // repeated header or footer, page number: left out of the diff
    CellLineEnd cell_line_end = CellLineEnd::None;  // between this token and the next

    friend bool operator==(const CompareToken&, const CompareToken&) = default;
};

struct CompareLine {
    std::vector<CompareToken> tokens;
    std::optional<CompareBox> bbox;  // paged sources only
    std::optional<std::uint64_t> page;

    friend bool operator==(const CompareLine&, const CompareLine&) = default;
};

struct CompareBlock {
    CompareBlockKind kind = CompareBlockKind::Paragraph;
    std::optional<std::uint64_t> page;  // paged sources only
    std::vector<CompareLine> lines;

    friend bool operator==(const CompareBlock&, const CompareBlock&) = default;
};

// The size of one page as shown (rotation applied), in points.
struct ComparePageSize {
    double width = 0.0;
    double height = 0.0;

    friend bool operator==(const ComparePageSize&, const ComparePageSize&) = default;
};

struct CompareDocument {
    CompareSourceKind kind = CompareSourceKind::PdfNative;
    std::string name;  // the side's display name
    std::vector<CompareBlock> blocks;
    std::vector<ComparePageSize> page_sizes;  // empty for DOCX, spreadsheet and text sources

    friend bool operator==(const CompareDocument&, const CompareDocument&) = default;
};

// "pdfNative", "pdfScan", "docx", "xlsx", "text".
const char* source_kind_name(CompareSourceKind kind);
// "paragraph", "heading", "tableRow", "listItem".
const char* block_kind_name(CompareBlockKind kind);

// Numbers as written in the JSON form: a double in its shortest round-trip form, a float in its
// own shortest form (0.8f stays 0.8), and null for a value that is not finite.
Json number_json(double value);
Json number_json(float value);

// The JSON form. Keys in the order of the fields above (camelCase: wordId, pageSizes); absent
// optional values are null; kinds are their names; pageSizes is an array of [width, height].
Json box_json(const CompareBox& box);
Json word_ref_json(const WordRef& ref);
Json token_place_json(const TokenPlace& place);
Json token_json(const CompareToken& token);
Json line_json(const CompareLine& line);
Json block_json(const CompareBlock& block);
Json document_json(const CompareDocument& document);

}  // namespace velkora::compare
