#pragma once
// The page-level edits of a document's edit log (velkora-documents/edit_log.hpp): one PageOp per
// structural operation, one PageEdits per redaction.
//
// Page indexes in a PageOp are 0-based and refer to the page list that the earlier steps left,
// not to the file as it was opened; a redaction names its page by identity. Records are plain
// values; an import's source bytes and a redacted page picture are immutable and shared, never
// copied.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/text_layer.hpp"

namespace velkora {

using pdf::TextLayerWord;

// One recorded page operation.
struct PageOp {
    struct Rotate {
        std::uint64_t page = 0;
        std::int64_t degrees = 0;  // the page's absolute rotation
    };
    struct Reorder {
        std::vector<std::uint64_t> order;  // the old index of each page, in the new order
    };
    struct Remove {
        std::vector<std::uint64_t> pages;  // ascending and distinct
    };
    struct InsertBlank {
        std::uint64_t at = 0;
        double width = 0.0;  // points
        double height = 0.0;
    };
    struct Import {
        std::vector<std::uint64_t> pages;           // pages of the source, in insertion order
        std::shared_ptr<const std::string> source;  // the source PDF's bytes
        std::uint64_t at = 0;                       // where the first imported page goes
    };

    std::variant<Rotate, Reorder, Remove, InsertBlank, Import> op;
};

// A whole-page scan after redaction: the picture with the areas blacked out, and the words of
// its new invisible text layer.
struct PagePicture {
    std::shared_ptr<const pdf::JpegImage> image;
    std::vector<TextLayerWord> words;
};

// One recorded redaction of one page; several entries may name the same page.
struct PageEdits {
    std::vector<pdf::PdfRect> areas;     // burnt into the page
    std::optional<PagePicture> picture;  // present for a whole-page scan
    std::uint64_t page = 0;              // the page's identity
};

}  // namespace velkora
