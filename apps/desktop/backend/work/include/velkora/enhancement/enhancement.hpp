#pragma once
// The enhancement of a document's whole-page scans: a run on a thread of its own renders,
// enhances and encodes every scan, sends "enhance-progress" after each page, and at its end
// stores the pictures and skew angles on the document and rebuilds it with them. The stored
// result is switched off and on again without a new run; recognised words and word edits turn
// with the pictures.
//
// Threads: the commands hold the document's lock; the worker takes the EnhancementState lock
// and the PDFium lock one at a time, and at its end, holding neither, the document's lock to
// store its result (then the recognition lock inside it).

#include <cstdint>
#include <vector>

#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora {

struct OpenDocument;

// One page of a run.
struct EnhanceJob {
    std::uint64_t page = 0;      // index when the run starts
    std::uint64_t identity = 0;  // its page identity, by which the result finds it again
    pdf::PageEntry entry;
    std::vector<pdf::PageImage> images;  // empty when the listing fails
};

// Turns the recognised words, the word edits and the skew of every enhanced page so that they
// follow its current picture: by the page's angle when `apply`, else back to 0. Each page turns
// only by the difference from the angle its words already reflect. Takes the recognition lock.
void reapply_page_angles(OpenDocument& document, bool apply);

}  // namespace velkora
