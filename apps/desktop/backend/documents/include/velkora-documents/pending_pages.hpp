#pragma once
// The filter that finds the pages of a document still waiting for recognition.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "velkora-documents/recognition_state.hpp"

namespace velkora {

// Steps through a list of page indexes, yielding those that are neither finished by index nor,
// through their key in `page_keys` (an index past its end has no key), finished by key. Borrows
// all four lists; each next() continues where the last stopped. Used while the recognition
// state's lock is held.
class PendingPages {
public:
    PendingPages(std::span<const std::uint64_t> pages,
                 const std::map<std::uint64_t, std::vector<RecognizedWord>>& finished_by_index,
                 std::span<const std::uint64_t> page_keys, const std::set<std::uint64_t>& finished_by_key)
        : pages_(pages), by_index_(finished_by_index), keys_(page_keys), by_key_(finished_by_key) {}

    std::optional<std::uint64_t> next();

private:
    std::span<const std::uint64_t> pages_;
    const std::map<std::uint64_t, std::vector<RecognizedWord>>& by_index_;
    std::span<const std::uint64_t> keys_;
    const std::set<std::uint64_t>& by_key_;
    std::size_t at_ = 0;
};

}  // namespace velkora
