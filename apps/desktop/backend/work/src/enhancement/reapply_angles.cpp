/*
 * Keeps recognised words, logged scan edits and the measured rule skew in step with the angle by
 * which each enhanced page's picture is turned. Angles are stored by page identity and recognition
 * data by page index, so both entry points first resolve identities. store_enhancement saves the
 * scans, marks them applied, turns the geometry and rebuilds the PDF; when the rebuild fails it
 * takes the turn back. The deskew_angles map in the recognition state records the turn already
 * made, so a call applies just the difference.
 */
#include <map>
#include <optional>

#include "velkora-documents/edit_log.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-documents/scan_raster.hpp"
#include "velkora-work/enhancement/enhancement.hpp"

namespace velkora {
namespace {

void turn_word(const pdf::PageEntry& entry, RecognizedWord& word, float delta) {
    const TurnedWordBox turned = rotate_word_box(entry, {word.x0, word.y0, word.x1, word.y1}, word.angle, delta);
    word.x0 = turned.box.x0, word.y0 = turned.box.y0, word.x1 = turned.box.x1, word.y1 = turned.box.y1;
    word.angle = turned.angle;
}

// Keeps the box alone: the new angle is dropped, so a caller that stores one must update it
// itself.
void turn_box(const pdf::PageEntry& entry, pdf::PdfRect& box, double angle, float delta) {
    box = rotate_word_box(entry, box, angle, delta).box;
}

// The word it replaced rotates with its angle; the print box with the angle as it was; a patch,
// cut upright from the page as displayed, with its own rotation, which follows the picture.
void turn_edit(const pdf::PageEntry& entry, WordEdit& edit, float delta) {
    if (!edit.scan) return;
    ScanWordEdit& print = *edit.scan;
    // Read before turn_word overwrites it; the print box below still needs the old angle.
    const double before = print.old_word.angle;
    turn_word(entry, print.old_word, delta);
    turn_box(entry, print.text_box, before, delta);
    if (auto* patch = std::get_if<PatchCover>(&print.cover)) {
        turn_box(entry, patch->box, patch->turn, delta);
        // Added after the box is turned, because turn_box expects the rotation from before this
        // step.
        patch->turn += delta;
    }
    // The edit's position follows the corner of the replaced word's box, so it is taken again
    // after the turn.
    edit.x = print.old_word.x0;
    edit.y = print.old_word.y0;
}

}  // namespace

// Calling this twice with the same argument changes nothing the second time, because the
// difference is then zero.
void reapply_page_angles(OpenDocument& document, bool apply) {
    if (!document.edits.enhanced()) return;
    const PageIdentities identities = page_identities(document);
    // A copy, so that the loop does not walk storage of the edit log while change_word_edits works
    // on that log.
    const std::map<std::uint64_t, float> angles = document.edits.enhanced()->angles;
    auto recognition = document.recognition->lock();
    for (const auto& [identity, angle] : angles) {
        const std::optional<std::uint64_t> page = identities.index_of(identity);
        if (!page || *page >= document.page_count()) continue;
        const float target = apply ? angle : 0.0f;
        const auto found = recognition->deskew_angles.find(*page);
        // With a stored angle of 1.5 and nothing applied, delta is 1.5; a later call with apply
        // false gives 0 - 1.5 = -1.5.
        const float delta = target - (found == recognition->deskew_angles.end() ? 0.0f : found->second);
        if (delta == 0.0f) continue;
        const pdf::PageEntry& entry = document.pdf->pages[*page];
        if (auto words = recognition->finished_pages.find(*page); words != recognition->finished_pages.end())
            for (RecognizedWord& word : words->second) turn_word(entry, word, delta);
        document.edits.change_word_edits([&](WordEdit& edit) {
            if (edit.page == identity) turn_edit(entry, edit, delta);
        });
        // The remaining skew shrinks by the turn: 1.5 measured and 1.5 applied leaves 0.
        if (auto rules = recognition->rules.find(*page); rules != recognition->rules.end()) rules->second.skew -= delta;
        recognition->deskew_angles[*page] = target;
    }
}

std::expected<void, AppError> store_enhancement(OpenDocument& document, EnhancedScans scans, const FontSet* fonts) {
    const PageIdentities identities = page_identities(document);
    // Serves both maps, as each is keyed by page identity.
    const auto gone = [&identities](const auto& entry) { return !identities.index_of(entry.first); };
    std::erase_if(scans.pages, gone);
    std::erase_if(scans.angles, gone);
    document.edits.set_enhanced(std::move(scans));
    document.edits.set_enhancement_applied(true);
    reapply_page_angles(document, true);
    auto rebuilt = rebuild_document_pdf(document, fonts);
    if (rebuilt) return {};
    // The flag and the geometry go back before the second rebuild, which needs both. Its own
    // result is dropped: the caller gets the first error, and the scans stay stored but not
    // applied.
    document.edits.set_enhancement_applied(false);
    reapply_page_angles(document, false);
    (void)rebuild_document_pdf(document, fonts);
    return rebuilt;
}

}  // namespace velkora
