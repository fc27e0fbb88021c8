#pragma once
// What the readers of a page learnt of its content, kept by the document for every later reader.
// A page refused past a reading limit of limits.hpp (PdfErrorKind::TooComplex) is refused again
// without being read, whichever reader asks: the page marks of opening, the content interpreter
// of search and words, and the render path; and the operations a page takes to be drawn are known
// without walking it again.
//
// A verdict is kept under the digest of a content key: the page's content streams and its
// resources, so that pages drawing the same streams under the same resources share one, or the
// content streams alone for a refusal met before the resources were looked at. It is kept with
// the objects read for it, and goes when one of them changes (set_object), or with any change
// when they are not known; copy_document carries the verdicts over.
//
// Thread-safe: the document may be read from several threads at once.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object.hpp"
#include "velkora-pdf/object_id.hpp"

namespace velkora::pdf {

class PdfDocument;

struct ContentVerdict {
    // The TooComplex refusal of the content; none when it reads within the limits.
    std::optional<PdfError> refusal;
    // Operations a reading of the content walks, those of forms each time they are painted
    // (inline images weighted as limits.hpp says); 0 for a refused content.
    std::uint64_t operations = 0;
};

// The key of a content drawn from `streams` under `resources`, and of `streams` alone.
std::string content_key_of(const std::vector<ObjectId>& streams, const PdfDictionary& resources);
std::string streams_key_of(const std::vector<ObjectId>& streams);

// The key of page `page_index`'s content. Errors: of page_content_ids and page_resources.
std::expected<std::string, PdfError> page_content_key(const PdfDocument& document, std::uint64_t page_index);

// The verdict kept under `key`; none when there is none.
std::optional<ContentVerdict> find_content_verdict(const PdfDocument& document, const std::string& key);

// Keeps `verdict` under `key` with the objects read for it (ascending), none when not known.
void keep_content_verdict(const PdfDocument& document, const std::string& key, ContentVerdict verdict,
                          std::optional<std::vector<std::uint32_t>> reads);

// The refusal kept for the content of page `page_index`: under its content streams, then under its
// content key; none when none is kept.
std::optional<PdfError> kept_page_refusal(const PdfDocument& document, std::uint64_t page_index);

// Why page `page_index` is not to be drawn: its content refused past a reading limit, or more
// operations to draw than kMaxDrawnPageOperations; none when it may be handed to a renderer (its
// content may be damaged otherwise: a renderer draws what it can). Reads the page's marks when no
// verdict is kept, and keeps the verdict.
std::optional<PdfError> page_drawing_refusal(const PdfDocument& document, std::uint64_t page_index);

}  // namespace velkora::pdf
