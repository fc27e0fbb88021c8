/*
 * Marks the sides of a comparison that read a closing document and tells the caller whether there
 * were any, which decides if the document is kept hidden.
 */
#include "velkora/pending/compare.hpp"

#include <algorithm>

namespace velkora::pending {

bool release_closed_document(CompareSession& session, std::uint64_t id) {
    auto links = session.links.lock();
    bool refers = false;
    for (CompareSide& side : links->sides) {
        // The loop does not stop at a match, since several sides may read the same document.
        if (side.document_id != id) continue;
        side.closed = true;
        refers = true;
    }
    // The id is added once, so a repeated call leaves no duplicate.
    if (refers && std::find(links->hidden_documents.begin(), links->hidden_documents.end(), id) ==
                      links->hidden_documents.end())
        links->hidden_documents.push_back(id);
    return refers;
}

}  // namespace velkora::pending
