#pragma once
// What a render draws from: the bytes of one document revision and the key the document cache
// knows them by.
//
// The cache never compares bytes: the key alone says whether an open PDFium document can serve a
// render. Open documents of the application use their id and revision, which change whenever
// their bytes do; any other bytes (a print job, a recognition run) take a fresh key of their own
// from anonymous_render_source and keep the source for all their pages.

#include <cstdint>
#include <memory>
#include <string>

namespace velkora::pdfium {

struct RenderKey {
    std::uint64_t document = 0;  // a document id; 0 for anonymous sources
    std::uint64_t revision = 0;
    bool operator==(const RenderKey&) const = default;
};

struct RenderSource {
    RenderKey key;
    // A complete PDF readable without a password; shared with the cache while it is open there,
    // so it must never change. Never null.
    std::shared_ptr<const std::string> bytes;
};

// A source under a key that no other source has: document 0 and a revision never given before
// in this process. Thread-safe.
RenderSource anonymous_render_source(std::shared_ptr<const std::string> bytes);

}  // namespace velkora::pdfium
