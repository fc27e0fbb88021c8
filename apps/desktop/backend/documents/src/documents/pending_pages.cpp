/*
 * Steps once through a list of pages, passing over those already known by index or by key.
 */
#include "velkora-documents/pending_pages.hpp"

namespace velkora {

std::optional<std::uint64_t> PendingPages::next() {
    while (at_ < pages_.size()) {
        const std::uint64_t page = pages_[at_++];
        if (by_index_.contains(page)) continue;
        // A page beyond the end of the keys is judged by its index alone.
        if (page < keys_.size() && by_key_.contains(keys_[page])) continue;
        return page;
    }
    return std::nullopt;
}

}  // namespace velkora
