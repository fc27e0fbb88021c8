#pragma once
// The assistant's views of open documents, kept from one turn to the next. Gathering the blocks
// of a long document is most of what a turn does before its first request, and a user asks
// several questions of the same text. A kept view is handed out only while everything it was
// made from is as it was: the document's revision (its parsed PDF, and with it its pages and
// their words), its path (the name the model reads), its pages to recognise, its recognition
// generation, and the recognised words and lines of that generation, which recognition adds
// without a new revision.
//
// Threads: the caller holds the document's lock. The cache's own lock is taken alone, never
// with another lock held inside it; the recognition lock is taken outside it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "velkora-ai/turn_context.hpp"
#include "velkora-documents/recognition_state.hpp"

namespace velkora {

struct OpenDocument;

// What a document's view is made from, read under the document's lock.
struct TurnDocumentStamp {
    std::uint64_t revision = 0;
    std::filesystem::path path;
    std::vector<std::uint64_t> ocr_pages;
    std::uint64_t recognition_generation = 0;
    // Whether the recognition state holds the document's generation; its results count only
    // then, and only then are they kept here.
    bool recognition_current = false;
    std::map<std::uint64_t, std::vector<RecognizedWord>> recognised_words;
    std::map<std::uint64_t, std::vector<RecognizedLine>> recognised_lines;
};

// The stamp of the document as it is now. Takes the document's recognition lock.
TurnDocumentStamp turn_document_stamp(const OpenDocument& document);

// Whether the document is still as the stamp says. Takes the document's recognition lock.
bool stamp_matches(const TurnDocumentStamp& stamp, const OpenDocument& document);

class TurnDocuments {
public:
    // The kept view of the document when it was made from the document as it is now.
    std::shared_ptr<const ai::TurnContext> find(const OpenDocument& document) const;

    // Keeps the view of document `id`, made from what `stamp` records (taken before the view was
    // made), and forgets the views of documents that are not in `open`.
    void keep(std::uint64_t id, TurnDocumentStamp stamp, std::shared_ptr<const ai::TurnContext> view,
              const std::set<std::uint64_t>& open);

private:
    struct Kept {
        std::shared_ptr<const TurnDocumentStamp> stamp;
        std::shared_ptr<const ai::TurnContext> view;
    };
    mutable std::mutex lock_;
    std::map<std::uint64_t, Kept> kept_;  // under lock_
};

}  // namespace velkora
