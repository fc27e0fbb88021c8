#pragma once
// The undo entry of one step that changes pages: the page-keyed state of a document outside its
// edit log, as it was before the step. The log itself needs no copy: undoing the step takes it
// off the log.

#include <cstdint>
#include <map>
#include <vector>

#include "velkora-documents/recognition_state.hpp"

namespace velkora {

// The recognition results kept by current page index, as a snapshot copies them.
struct RecognitionMaps {
    std::map<std::uint64_t, std::vector<RecognizedWord>> words;          // RecognitionState::finished_pages
    std::map<std::uint64_t, std::vector<RecognizedLine>> lines;          // RecognitionState::lines
    std::map<std::uint64_t, PageRules> rules;                            // RecognitionState::rules
    std::map<std::uint64_t, std::vector<pdf::PdfRect>> redaction_areas;  // ::redaction_areas
    std::map<std::uint64_t, float> deskew_angles;                        // ::deskew_angles
};

// Copies of the page-keyed maps of `state`, and their restore; called under its lock.
RecognitionMaps copy_recognition_maps(const RecognitionState& state);
void restore_recognition_maps(RecognitionState& state, RecognitionMaps maps);

struct PageOpSnapshot {
    std::vector<std::uint64_t> ocr_pages;   // pages holding a scan
    std::vector<std::uint64_t> scan_pages;  // whole-page scans
    RecognitionMaps recognition_maps;
    std::uint64_t current_page = 0;
};

}  // namespace velkora
