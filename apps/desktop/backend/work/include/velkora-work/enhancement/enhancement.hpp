#pragma once
// The enhancement of a document's whole-page scans: a run on a thread of its own renders,
// enhances and encodes every scan, sends "enhance-progress" after each page, and at its end
// stores the pictures and skew angles on the document and rebuilds it with them. The stored
// result is switched off and on again without a new run; recognised words and word edits rotate
// with the pictures.
//
// Threads: the commands hold the document's lock; the worker takes the EnhancementState lock
// and the PDFium lock one at a time, and at its end, holding neither, the document's lock to
// store its result (then the recognition lock inside it).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/enhancement_state.hpp"
#include "velkora-documents/fonts.hpp"

namespace velkora {

class DocumentLock;
class Shell;
struct OpenDocument;
struct WorkServices;

// One page of a run.
struct EnhanceJob {
    std::uint64_t page = 0;      // index when the run starts
    std::uint64_t identity = 0;  // its page identity, by which the result finds it again
    pdf::PageEntry entry;
    std::vector<pdf::PageImage> images;  // empty when the listing fails
    // The skew of the page's recognised text on its current picture, when recognition measured it.
    std::optional<float> text_skew{};
};

// Starts a run over the document's whole-page scans while the caller holds the document, and sets
// its enhancement running under its recognition generation. Errors: that of the document's
// bytes; NoWholePageScans when no scan page is left to enhance; EnhancementRunning while a run of
// the same generation goes on; System with the system's text when no thread starts.
std::expected<void, AppError> start_enhancement(Shell& shell, const std::shared_ptr<WorkServices>& services,
                                                DocumentLock& document);

// Rotates the recognised words, the word edits and the skew of every enhanced page so that they
// follow its current picture: by the page's angle when `apply`, else back to 0. Each page rotates
// only by the difference from the angle its words already reflect. Takes the recognition lock.
void reapply_page_angles(OpenDocument& document, bool apply);

// Keeps `scans` (pictures and angles by page identity; those of pages gone meanwhile are left out)
// as the document's enhancement result, switched on: the recognised words and word edits rotate
// with the pictures and the document is rebuilt. When that rebuild fails, the result stays
// switched off and the document is rebuilt without it. Error: the failed rebuild's.
std::expected<void, AppError> store_enhancement(OpenDocument& document, EnhancedScans scans, const FontSet* fonts);

}  // namespace velkora
