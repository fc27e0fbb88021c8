#pragma once
// How the 0-based page index of a per-page record moves when pages are removed or inserted. Every
// record of a document that names a page by index (outside the edit log, which names pages by
// identity) goes through one of these mappings in one step. Both are plain values; they do not
// fail.

#include <cstdint>
#include <optional>
#include <vector>

namespace velkora {

// Deletion of the pages in `deleted` (each at most once, all below the page count; deleting none
// or all pages is refused before): a deleted index maps to none, any other index i to i minus
// the number of deleted indexes below it.
class PageIndexAfterDeletion {
public:
    explicit PageIndexAfterDeletion(std::vector<std::uint64_t> deleted);
    std::optional<std::uint64_t> operator()(std::uint64_t index) const;

private:
    std::vector<std::uint64_t> deleted_;  // ascending
};

// Insertion of `count` pages so that the first of them gets index `at` (at most the page count):
// an index below `at` keeps its value, any other index i becomes i + count.
class PageIndexAfterInsertion {
public:
    PageIndexAfterInsertion(std::uint64_t at, std::uint64_t count) : at_(at), count_(count) {}
    std::uint64_t operator()(std::uint64_t index) const { return index < at_ ? index : index + count_; }

private:
    std::uint64_t at_;
    std::uint64_t count_;
};

// A sorted list of page indexes through a mapping: dropped pages leave it, the rest keep their
// order (both mappings keep the order of what remains).
template <class Mapping>
std::vector<std::uint64_t> map_page_list(const std::vector<std::uint64_t>& pages, const Mapping& mapping) {
    std::vector<std::uint64_t> out;
    out.reserve(pages.size());
    for (const std::uint64_t page : pages) {
        const std::optional<std::uint64_t> moved = mapping(page);
        if (moved) out.push_back(*moved);
    }
    return out;
}

}  // namespace velkora
