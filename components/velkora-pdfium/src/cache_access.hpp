#pragma once
// What the renders see of the document cache: the open document for given bytes and its loaded
// pages.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkora-pdfium/document_cache.hpp"
#include "velkora-pdfium/render_error.hpp"

#include "binding.hpp"
#include "released.hpp"

namespace velkora::pdfium::detail {

// A page kept loaded between renders: PDFium keeps the images it decoded for a page while the
// page is loaded, so a second render of it decodes nothing again.
struct KeptPage {
    int index = 0;
    PageGuard page;
    double width = 0.0;  // displayed size in points
    double height = 0.0;
};

// A page for one render: one its entry keeps, or one loaded for this render alone and closed
// with this.
struct PageInUse {
    const KeptPage* kept = nullptr;
    std::optional<KeptPage> alone;

    const KeptPage& page() const { return kept ? *kept : *alone; }
};

// One open PDFium document with its last drawn pages. The form-fill record sits beside its form
// handle because PDFium keeps a pointer to it; the bytes are what PDFium reads for as long as the
// document is open.
struct CacheEntry {
    const PdfiumBinding* binding = nullptr;
    RenderKey key;
    std::shared_ptr<const std::string> bytes;
    abi::Document document = nullptr;
    abi::FormFillInfo form_info;
    abi::FormHandle form = nullptr;  // null when the document has no interactive form
    // The most recently drawn first, at most PDFIUM_PAGES_KEPT_PER_DOCUMENT.
    std::vector<KeptPage> pages;

    CacheEntry() = default;
    CacheEntry(const CacheEntry&) = delete;
    CacheEntry& operator=(const CacheEntry&) = delete;
    ~CacheEntry();  // closes the pages, the form environment, then the document
};

class CacheAccess {
public:
    static const PdfiumBinding& binding(const PdfiumDocumentCache& cache) { return *cache.binding_; }

    // The open document of the source's key, moved to the front; on a miss the source's bytes
    // are opened and cached at the front, pushing the oldest entry out. A document PDFium cannot
    // open fails with RenderErrorKind::Pdfium and leaves the cache as it was.
    static std::expected<CacheEntry*, RenderError> find_or_open(PdfiumDocumentCache& cache, const RenderSource& source);

    // The page `index` (below the document's page count) of an entry of the cache, moved to the
    // front of its pages; on a miss it is loaded and kept at the front, closing the page drawn
    // longest ago beyond the bound. A kept page stays valid until the next call into the cache.
    // The pages of an anonymous source (document 0) are loaded for the render alone. A page
    // PDFium cannot load fails with RenderErrorKind::Pdfium and keeps the pages as they were.
    static std::expected<PageInUse, RenderError> find_or_load_page(PdfiumDocumentCache& cache, CacheEntry& entry,
                                                                   int index);

    // The page `index` (below the document's page count) loaded afresh and kept by no entry, for
    // a render that changes what the loaded page paints. Fails as find_or_load_page does.
    static std::expected<KeptPage, RenderError> load_page_alone(PdfiumDocumentCache& cache, const CacheEntry& entry,
                                                                int index);
};

}  // namespace velkora::pdfium::detail
