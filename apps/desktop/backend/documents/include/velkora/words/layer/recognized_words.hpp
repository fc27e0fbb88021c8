#pragma once
// Two helpers of the recognition of scanned pages: the filter that finds the pages still waiting
// for recognition, and recognised words turned from raster pixels into PDF user space.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "velkora-pdf/page_tree.hpp"
#include "velkora/documents/recognition_state.hpp"
#include "velkora/words/layer/ocr_lines.hpp"

namespace velkora {

// Steps through a list of page indexes, yielding those that are neither finished by index nor,
// through their key in `page_keys` (an index past its end has no key), finished by key. Borrows
// all four lists; each next() continues where the last stopped. Used while the recognition
// state's lock is held.
class PendingPages {
public:
    PendingPages(std::span<const std::uint64_t> pages,
                 const std::map<std::uint64_t, std::vector<RecognizedWord>>& finished_by_index,
                 std::span<const std::uint64_t> page_keys,
                 const std::set<std::uint64_t>& finished_by_key)
        : pages_(pages), by_index_(finished_by_index), keys_(page_keys), by_key_(finished_by_key) {}

    std::optional<std::uint64_t> next();

private:
    std::span<const std::uint64_t> pages_;
    const std::map<std::uint64_t, std::vector<RecognizedWord>>& by_index_;
    std::span<const std::uint64_t> keys_;
    const std::set<std::uint64_t>& by_key_;
    std::size_t at_ = 0;
};

// The words of the recognised lines, lines in order and words in order within each line, in
// PDF user space of `page`: a word box in raster pixels is scaled by (sx, sy) points per pixel
// onto the displayed page of height `displayed_height`, turned upright (y upwards) and mapped
// back through the page's rotation and visible box. Angle: the page's rotation minus the word's.
std::vector<RecognizedWord> ocr_words_to_text_layer(const std::vector<OcrLine>& lines, double sx,
                                                    double sy, double displayed_height,
                                                    const pdf::PageEntry& page);

}  // namespace velkora
