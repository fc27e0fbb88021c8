/*
 * Maps a page index from before a deletion to the one after it, using the deleted indexes sorted
 * and without duplicates.
 */
#include "velkora-documents/page_index_mapping.hpp"

#include <algorithm>

namespace velkora {

PageIndexAfterDeletion::PageIndexAfterDeletion(std::vector<std::uint64_t> deleted) : deleted_(std::move(deleted)) {
    std::sort(deleted_.begin(), deleted_.end());
    deleted_.erase(std::unique(deleted_.begin(), deleted_.end()), deleted_.end());
}

// With 1 and 4 deleted, 5 becomes 3 and 4 gives none.
std::optional<std::uint64_t> PageIndexAfterDeletion::operator()(std::uint64_t index) const {
    const auto below = std::lower_bound(deleted_.begin(), deleted_.end(), index);
    if (below != deleted_.end() && *below == index) return std::nullopt;
    return index - static_cast<std::uint64_t>(below - deleted_.begin());
}

}  // namespace velkora
