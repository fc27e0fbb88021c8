#pragma once
// Stand-ins for the records of page operations and word edits until the page-operation and
// text-editing modules land. Each holds only what the document records and the view read.

#include <cstdint>

namespace velkora::pending {

// One entry of a document's text-edit undo stack: either a rewrite of a word inside a digital
// page's content stream, or a word printed onto a page picture.
struct WordEdit {
    enum class Kind : std::uint8_t { PageText, OnPicture };
    Kind kind = Kind::PageText;
};

// One recorded page operation of a document's page plan.
struct PageOp {};

// The pending edits of one page.
struct PageEdits {
    std::uint64_t page = 0;
};

// One entry of the page-operation undo stack.
struct PageOpSnapshot {};

}  // namespace velkora::pending

namespace velkora {
using WordEdit = pending::WordEdit;
using PageOp = pending::PageOp;
using PageEdits = pending::PageEdits;
using PageOpSnapshot = pending::PageOpSnapshot;
}  // namespace velkora
