#pragma once
// Stand-in for one comparison of the comparison module until it lands: only the link between a
// comparison and the open documents it reads.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "velkora/guarded.hpp"

namespace velkora::pending {

// One side of a comparison as the document tabs see it.
struct CompareSide {
    std::optional<std::uint64_t> document_id;  // set when the side is an open document
    bool closed = false;                       // its tab was closed meanwhile
};

struct CompareLinks {
    std::array<CompareSide, 2> sides;
    // Documents this comparison keeps after their tabs were closed, each once.
    std::vector<std::uint64_t> hidden_documents;
};

// One comparison, shared between the registry of the application state and its worker; its
// links behind its own lock.
struct CompareSession {
    Guarded<CompareLinks> links;
};

// Marks every side that is document `id` as closed and records `id`, once, among the hidden
// documents; true when a side was that document. Takes the session's lock.
bool release_closed_document(CompareSession& session, std::uint64_t id);

}  // namespace velkora::pending

namespace velkora {
using CompareSession = pending::CompareSession;
}
