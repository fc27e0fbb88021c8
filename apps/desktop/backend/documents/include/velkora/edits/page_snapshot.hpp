#pragma once
// The undo entry of one page operation: the page-dependent state of a document as it was before
// the operation. Copies share the immutable pictures and import sources with the document, so a
// snapshot costs the records and word lists, never picture bytes.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "velkora/edits/page_records.hpp"
#include "velkora/words/edit/word_edit.hpp"
#include "velkora/documents/enhancement_state.hpp"
#include "velkora/documents/recognition_state.hpp"

namespace velkora {

// The recognition results kept by current page index, as a snapshot copies them.
struct RecognitionMaps {
    std::map<std::uint64_t, std::vector<RecognizedWord>> words;  // RecognitionState::finished_pages
    std::map<std::uint64_t, std::vector<RecognizedLine>> lines;  // RecognitionState::lines
    std::map<std::uint64_t, PageRules> rules;                    // RecognitionState::rules
    std::map<std::uint64_t, std::vector<pdf::PdfRect>> redaction_areas;  // ::redaction_areas
    std::map<std::uint64_t, float> deskew_angles;                        // ::deskew_angles
};

// Copies of the page-keyed maps of `state`, and their restore; called under its lock.
RecognitionMaps copy_recognition_maps(const RecognitionState& state);
void restore_recognition_maps(RecognitionState& state, RecognitionMaps maps);

struct PageOpSnapshot {
    std::vector<PageOp> page_plan;
    std::vector<WordEdit> text_edits;
    std::vector<TextEditGroup> edit_groups;
    std::vector<std::uint64_t> ocr_pages;   // pages holding a scan
    std::vector<std::uint64_t> scan_pages;  // whole-page scans
    std::vector<PageEdits> page_edits;
    RecognitionMaps recognition_maps;
    // The length of `text_edits` and the sequence of its top edit (0: none) when the snapshot
    // was pushed: the page operation is the newest step while no stacked edit has a higher
    // sequence.
    std::uint64_t text_edit_count = 0;
    std::uint64_t top_word_edit_sequence = 0;
    std::optional<EnhancedScans> enhanced_scans;
    std::uint64_t current_page = 0;
};

}  // namespace velkora
