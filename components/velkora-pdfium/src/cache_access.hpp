#pragma once
// What the renders see of the document cache: the open document for given bytes.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "binding.hpp"
#include "velkora-pdfium/document_cache.hpp"
#include "velkora-pdfium/render_error.hpp"

namespace velkora::pdfium::detail {

// One open PDFium document. The form-fill record sits beside its form handle because PDFium
// keeps a pointer to it; the bytes are what PDFium reads for as long as the document is open.
struct CacheEntry {
    const PdfiumBinding* binding = nullptr;
    RenderKey key;
    std::shared_ptr<const std::string> bytes;
    abi::Document document = nullptr;
    abi::FormFillInfo form_info;
    abi::FormHandle form = nullptr;  // null when the document has no interactive form

    CacheEntry() = default;
    CacheEntry(const CacheEntry&) = delete;
    CacheEntry& operator=(const CacheEntry&) = delete;
    ~CacheEntry();  // closes the form environment, then the document
};

struct LoadedDocument {
    abi::Document document;
    abi::FormHandle form;
};

class CacheAccess {
public:
    static const PdfiumBinding& binding(const PdfiumDocumentCache& cache) {
        return *cache.binding_;
    }

    // The open document of the source's key, moved to the front; on a miss the source's bytes
    // are opened and cached at the front, pushing the oldest entry out. A document PDFium cannot
    // open fails with RenderErrorKind::Pdfium and leaves the cache as it was.
    static std::expected<LoadedDocument, RenderError> find_or_open(PdfiumDocumentCache& cache,
                                                                   const RenderSource& source);
};

}  // namespace velkora::pdfium::detail
