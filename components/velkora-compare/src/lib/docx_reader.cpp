/*
 * Turns the bytes of a DOCX archive into blocks of text for the comparison. read_docx_text opens
 * the archive, parses the main part and has walk send start, end and text events to DocxWalk. That
 * class keeps stacks of open paragraphs and tables and adds a block when a paragraph in the body
 * or a table row closes. The finished blocks go to build_text_blocks, which splits them into
 * tokens. A failed step ends the read with its error, so no partial document is returned.
 */
#include <vector>

#include <fmt/format.h>

#include "velkora-compare/docx.hpp"
#include "velkora-compare/text.hpp"
#include "velkora-compare/text_blocks.hpp"
#include "velkora-expected/try.hpp"

#include "office/xml_part.hpp"
#include "office/zip_archive.hpp"
#include "source_failure.hpp"

namespace velkora::compare {
namespace {

constexpr std::string_view kDocumentPart = "word/document.xml";

// The row being collected at one table level.
struct TableLevel {
    // The finished cells of the open row, in document order. finish_row empties the list after
    // joining them.
    std::vector<std::string> row_cells;
    // The paragraphs of the open cell, joined with spaces by finish_paragraph and moved to
    // row_cells when the cell ends.
    std::string cell_text;
};

// The walk over the events of the main part. Every open paragraph and every open table keeps
// its own text; level 0 of `tables` stands for the body, outside any table.
class DocxWalk {
public:
    // Keeps a reference, so the part must outlive the walk.
    explicit DocxWalk(const office::XmlPart& part) : part_(part) {}

    // Returns true when the element was entered (a start event), false for an empty element.
    bool element_start(const pugi::xml_node& node) {
        const std::string_view name = office::local_name(node.name());
        const bool empty = !node.first_child();
        // Tabs and breaks are tested before the check for empty elements, because they normally
        // have no children and still add text. Other empty elements stop at that check: they get
        // no end event, so a paragraph or table opened for them would never be closed.
        if (name == "tab") {
            append_to_paragraph(" ");
        } else if (name == "br" || name == "cr") {
            append_to_paragraph("\n");
        } else if (empty) {
            return false;
        } else if (name == "p") {
            paragraphs_.emplace_back();
        } else if (name == "t") {
            in_text_ = true;
        } else if (name == "tbl") {
            tables_.emplace_back();
        } else if (name == "tr") {
            tables_.back().row_cells.clear();
        } else if (name == "tc") {
            tables_.back().cell_text.clear();
        }
        return !empty;
    }

    void element_end(const pugi::xml_node& node) {
        const std::string_view name = office::local_name(node.name());
        if (name == "t") {
            in_text_ = false;
        } else if (name == "p") {
            finish_paragraph();
        } else if (name == "tc") {
            TableLevel& level = tables_.back();
            level.row_cells.push_back(std::move(level.cell_text));
            // The moved-from string has no specified content, so it is cleared before more text
            // can reach it.
            level.cell_text.clear();
        } else if (name == "tr") {
            finish_row();
        } else if (name == "tbl") {
            // Level 0 stays in place, so tables_.back() is valid even for a row or cell outside
            // any table.
            if (tables_.size() > 1) tables_.pop_back();
        }
    }

    std::expected<void, SourceReadError> text(const pugi::xml_node& node) {
        // The parser keeps text nodes that hold nothing but white space. Those between elements,
        // such as indentation, are dropped here, while a space inside a "t" element is kept and
        // still separates two words.
        if (!in_text_ || paragraphs_.empty()) return {};
        VELKORA_TRY(auto unescaped, part_.text(node.value()));
        paragraphs_.back() += unescaped;
        return {};
    }

    std::vector<TextBlock> take_blocks() { return std::move(blocks_); }

private:
    void append_to_paragraph(std::string_view text) {
        if (!paragraphs_.empty()) paragraphs_.back() += text;
    }

    // Closes the innermost paragraph. Inside a table its text joins the open cell and makes no
    // block of its own; in the body it becomes a Paragraph block with one line for each non-empty
    // piece between breaks.
    void finish_paragraph() {
        if (paragraphs_.empty()) return;
        const std::string text = std::move(paragraphs_.back());
        paragraphs_.pop_back();
        if (tables_.size() > 1) {
            std::string& cell = tables_.back().cell_text;
            if (!cell.empty()) cell += ' ';
            cell += trim_white_space(text);
            return;
        }
        TextBlock block{CompareBlockKind::Paragraph, {}};
        // The bound is inclusive so that the piece after the last break is also looked at. For
        // "a\n\nb" the pieces are "a", "" and "b", and the block gets the lines "a" and "b"; start
        // then becomes 5, past the size of 4, and the loop stops.
        for (std::size_t start = 0; start <= text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string_view piece = trim_white_space(std::string_view(text).substr(start, end - start));
            if (!piece.empty()) block.lines.emplace_back(piece);
            start = end + 1;
        }
        if (!block.lines.empty()) blocks_.push_back(std::move(block));
    }

    // Joins the non-blank cells into one line, so "a", "" and "b" give "a b", and a row of blank
    // cells gives no block. Rows of a nested table end before the row around them, so their blocks
    // come first.
    void finish_row() {
        TableLevel& level = tables_.back();
        std::string joined;
        for (const std::string& cell : level.row_cells) {
            const std::string_view trimmed = trim_white_space(cell);
            if (trimmed.empty()) continue;
            if (!joined.empty()) joined += ' ';
            joined += trimmed;
        }
        level.row_cells.clear();
        if (!joined.empty()) blocks_.push_back({CompareBlockKind::TableRow, {std::move(joined)}});
    }

    const office::XmlPart& part_;
    // A stack, because a paragraph can hold another one, for example in a text box. Text goes to
    // the innermost, which also finishes first, so its block precedes that of the outer paragraph.
    std::vector<std::string> paragraphs_;
    std::vector<TableLevel> tables_ = std::vector<TableLevel>(1);
    bool in_text_ = false;
    std::vector<TextBlock> blocks_;
};

// The fallback of alternate content repeats what its choice holds.
bool is_skipped(const pugi::xml_node& node) {
    // walk sends no events for such an element and does not visit its children, so the repeated
    // text is not compared twice.
    return office::local_name(node.name()) == "Fallback" &&
           office::local_name(node.parent().name()) == "AlternateContent";
}

// Walks the tree in document order without recursion, so deep nesting cannot exhaust the stack.
std::expected<void, SourceReadError> walk(const pugi::xml_node& root, DocxWalk& events) {
    if (!root) return {};
    pugi::xml_node node = root;
    for (;;) {
        bool entered = false;
        if (node.type() == pugi::node_element && !is_skipped(node)) {
            entered = events.element_start(node);
        } else if (node.type() == pugi::node_pcdata) {
            if (auto ok = events.text(node); !ok) return ok;
        }
        if (entered) {
            node = node.first_child();
            continue;
        }
        // Climbs until a node with a next sibling is found. A parent is reached here only after it
        // was entered, so each start that returned true is paired with one element_end. The root
        // is tested before its siblings, which keeps the walk inside the subtree.
        for (;;) {
            if (node == root) return {};
            if (node.next_sibling()) {
                node = node.next_sibling();
                break;
            }
            node = node.parent();
            events.element_end(node);
        }
    }
}

}  // namespace

std::expected<CompareDocument, SourceReadError> read_docx_text(std::string name, std::string_view bytes,
                                                               bool ignore_case, bool ignore_punct) {
    auto archive = office::ZipArchive::open(bytes);
    if (!archive) return std::unexpected(within("docx", std::move(archive.error())));
    auto member = archive->read(kDocumentPart);
    if (!member) {
        // A missing main part gets a message that names it; other failures keep their own cause
        // behind the "docx" prefix.
        if (member.error().kind == SourceErrorKind::MissingPart)
            return source_failure(SourceErrorKind::MissingPart, fmt::format("docx: нет {}", kDocumentPart));
        return std::unexpected(within("docx", std::move(member.error())));
    }
    VELKORA_TRY(auto part, office::XmlPart::parse(std::move(*member), kDocumentPart));
    DocxWalk events(*part);
    VELKORA_TRY_VOID(walk(part->root(), events));
    return build_text_blocks(CompareSourceKind::Docx, std::move(name), events.take_blocks(), ignore_case, ignore_punct);
}

}  // namespace velkora::compare
