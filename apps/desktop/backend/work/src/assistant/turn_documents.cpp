/*
 * Keeps one ready-made model view per document id and hands it back only while the document still
 * matches the stamp taken for that view. turn_document_stamp copies the inputs of a view out of
 * the document, stamp_matches compares such a copy with the document's present state, and
 * TurnDocuments pairs each stamp with its view. A caller asks find first; when that answers null
 * it takes a stamp, makes the view and passes both to keep. The map is guarded by lock_ and the
 * recognition results by their own lock, and the two are not held together here.
 */
#include "velkora-work/assistant/turn_documents.hpp"

#include <algorithm>

#include "velkora-documents/open_document.hpp"

namespace velkora {
namespace {

// Coordinates are compared exactly, with no tolerance: the stamp holds copies, so a word moved by
// the smallest amount makes the view stale.
bool same_words(const std::vector<RecognizedWord>& a, const std::vector<RecognizedWord>& b) {
    const auto same = [](const RecognizedWord& x, const RecognizedWord& y) {
        return x.text == y.text && x.x0 == y.x0 && x.y0 == y.y0 && x.x1 == y.x1 && x.y1 == y.y1 && x.angle == y.angle &&
               x.face == y.face;
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

bool same_lines(const std::vector<RecognizedLine>& a, const std::vector<RecognizedLine>& b) {
    const auto same = [](const RecognizedLine& x, const RecognizedLine& y) {
        return x.word_indexes == y.word_indexes && x.confidence == y.confidence && x.role == y.role;
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

// Page by page, the same pages with the same entries.
template <typename Entry, typename Same>
bool same_pages(const std::map<std::uint64_t, Entry>& a, const std::map<std::uint64_t, Entry>& b, Same same) {
    // Both maps iterate in page order, so one parallel walk is enough; the form with four
    // iterators also answers false when the page counts differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](const auto& x, const auto& y) { return x.first == y.first && same(x.second, y.second); });
}

}  // namespace

TurnDocumentStamp turn_document_stamp(const OpenDocument& document) {
    TurnDocumentStamp stamp{
        document.revision, document.path, document.ocr_pages, document.recognition_generation, false, {}, {}};
    const auto recognition = document.recognition->lock();
    stamp.recognition_current = recognition->generation == document.recognition_generation;
    // Results of an older generation are not copied: the flag alone records that there were none
    // to use.
    if (stamp.recognition_current) {
        stamp.recognised_words = recognition->finished_pages;
        stamp.recognised_lines = recognition->lines;
    }
    return stamp;
}

bool stamp_matches(const TurnDocumentStamp& stamp, const OpenDocument& document) {
    // These fields need no recognition lock, so a plain change of the document is settled before
    // taking it.
    if (stamp.revision != document.revision || stamp.path != document.path || stamp.ocr_pages != document.ocr_pages ||
        stamp.recognition_generation != document.recognition_generation)
        return false;
    const auto recognition = document.recognition->lock();
    const bool current = recognition->generation == document.recognition_generation;
    if (current != stamp.recognition_current) return false;
    return !current || (same_pages(stamp.recognised_words, recognition->finished_pages, same_words) &&
                        same_pages(stamp.recognised_lines, recognition->lines, same_lines));
}

std::shared_ptr<const ai::TurnContext> TurnDocuments::find(const OpenDocument& document) const {
    // The entry is copied out under the lock and compared after it is released, so long word lists
    // do not hold up other callers. The shared pointers keep the stamp and the view alive if keep
    // replaces the entry meanwhile.
    Kept kept;
    {
        std::lock_guard guard(lock_);
        const auto found = kept_.find(document.id);
        if (found == kept_.end()) return nullptr;
        kept = found->second;
    }
    return stamp_matches(*kept.stamp, document) ? kept.view : nullptr;
}

void TurnDocuments::keep(std::uint64_t id, TurnDocumentStamp stamp, std::shared_ptr<const ai::TurnContext> view,
                         const std::set<std::uint64_t>& open) {
    std::lock_guard guard(lock_);
    // The erase runs before the insert, so the new entry is stored even when open lacks its id; it
    // then goes at the next keep.
    std::erase_if(kept_, [&](const auto& entry) { return !open.contains(entry.first); });
    kept_.insert_or_assign(id, Kept{std::make_shared<const TurnDocumentStamp>(std::move(stamp)), std::move(view)});
}

}  // namespace velkora
