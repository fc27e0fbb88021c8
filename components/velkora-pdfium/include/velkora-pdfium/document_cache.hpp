#pragma once
// The PDFium documents kept open between renders, with their last drawn pages.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkora-pdfium/render_source.hpp"

namespace velkora::pdfium {

namespace detail {
struct PdfiumBinding;
struct CacheEntry;
class CacheAccess;
}  // namespace detail

// At most PDFIUM_DOCUMENT_CACHE_SIZE open PDFium documents, the most recently used first, each
// keyed by the RenderKey of its source and holding a share of the source's bytes, which PDFium
// reads for as long as the document is open. Bytes are never compared: two keys are two
// entries, whatever their bytes. Renders look documents up here (see render.hpp); a miss opens
// the source and pushes the oldest entry out, closing it.
//
// Each entry keeps the last PDFIUM_PAGES_KEPT_PER_DOCUMENT pages drawn of its document loaded,
// the most recently drawn first, and PDFium keeps the images it decoded for a page while the page
// is loaded: another render of a kept page, at any size or of any part of it, reads no image again.
// A page is closed when it is pushed out of its entry or its entry goes. Anonymous sources (see
// render_source.hpp) draw each page once: their pages close after each render.
//
// Not thread-safe: it belongs to a PdfiumEngine and is used only under the PDFium lock.
class PdfiumDocumentCache {
public:
    explicit PdfiumDocumentCache(const detail::PdfiumBinding& binding);
    ~PdfiumDocumentCache();
    PdfiumDocumentCache(PdfiumDocumentCache&&) noexcept;
    PdfiumDocumentCache& operator=(PdfiumDocumentCache&&) noexcept;
    PdfiumDocumentCache(const PdfiumDocumentCache&) = delete;
    PdfiumDocumentCache& operator=(const PdfiumDocumentCache&) = delete;

    std::size_t size() const { return entries_.size(); }

    // The position (0 = most recently used) of the entry of this key, if any. Does not change
    // the order.
    std::optional<std::size_t> position_of(const RenderKey& key) const;

    // The bytes the entry of this key was opened from; null without such an entry. Does not
    // change the order. A caller holding bytes equal to these may render under this key, sharing
    // the open document and its kept pages.
    std::shared_ptr<const std::string> bytes_of(const RenderKey& key) const;

    // How many documents PDFium has opened for this cache; renders served by an entry do not count.
    std::uint64_t documents_opened() const { return documents_opened_; }

    // How many pages PDFium has loaded for this cache; renders of a kept page do not count.
    std::uint64_t pages_loaded() const { return pages_loaded_; }

private:
    friend class detail::CacheAccess;

    const detail::PdfiumBinding* binding_;
    std::vector<std::unique_ptr<detail::CacheEntry>> entries_;
    std::uint64_t documents_opened_ = 0;
    std::uint64_t pages_loaded_ = 0;
};

}  // namespace velkora::pdfium
