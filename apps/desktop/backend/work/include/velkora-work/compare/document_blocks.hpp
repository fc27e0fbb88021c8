#pragma once
// The comparable text of an open PDF document: the words of every page as the user sees them
// (its own words, then the recognised words of scans) and, for scan pages, the lines
// recognition stored, laid out into blocks, lines and tokens.

#include <cstdint>
#include <string>

#include "velkora-compare/document.hpp"

namespace velkora {

struct DocumentServices;
struct OpenDocument;

struct DocumentBlocks {
    compare::CompareDocument document;
    // Scan pages that have neither recognised lines of the document's current generation nor
    // words of their own, and so give no text.
    std::uint64_t pages_without_recognition = 0;
};

// A page that recognition covers is laid out from its recognised lines (indexes shifted past
// the page's own words); one without current lines is laid out from its own words when it has
// any (a scan under a text layer), and otherwise gives nothing and is counted. Every other page
// is laid out from its words. Running headers, footers and page numbers are marked.
// Threads: the caller holds the document's lock for the whole call; the document's recognition
// lock is taken once, to copy the lines.
DocumentBlocks build_document_blocks(const DocumentServices& services, const OpenDocument& document,
                                     std::string name, bool ignore_case, bool ignore_punct);

}  // namespace velkora
