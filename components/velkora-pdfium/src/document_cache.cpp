/*
 * Keeps a short list of open PDFium documents, and in each a short list of loaded pages, both with
 * the most recently used first. A lookup moves a hit to the front; a miss opens or loads through
 * the bound PDFium functions, puts the result at the front and drops what exceeds the bound,
 * except that pages of anonymous sources go straight to the caller. Lookups hand out pointers into
 * these lists, so a later lookup may invalidate them.
 */
#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdfium/limits.hpp"

#include "cache_access.hpp"

namespace velkora::pdfium {
namespace detail {
namespace {

std::string_view last_error_meaning(unsigned long code) {
    switch (code) {
        case 1: return "неизвестная ошибка";
        case 2: return "файл не открывается";
        case 3: return "не PDF или файл повреждён";
        case 4: return "нужен пароль";
        case 5: return "неподдерживаемая защита";
        case 6: return "ошибка страницы";
        default: return "ошибка";
    }
}

}  // namespace

CacheEntry::~CacheEntry() {
    // Members are destroyed only after this body, so without the explicit clear the page guards
    // would close their pages after the document was already closed.
    pages.clear();
    if (form) binding->FPDFDOC_ExitFormFillEnvironment(form);
    if (document) binding->FPDF_CloseDocument(document);
}

std::expected<CacheEntry*, RenderError> CacheAccess::find_or_open(PdfiumDocumentCache& cache,
                                                                  const RenderSource& source) {
    auto& entries = cache.entries_;
    const auto hit = std::ranges::find_if(entries, [&](const auto& entry) { return entry->key == source.key; });
    if (hit != entries.end()) {
        // Rotating moves just the hit and keeps the order of the rest: with A, B, C and a hit on C
        // the list becomes C, A, B.
        std::rotate(entries.begin(), hit, hit + 1);
        return entries.front().get();
    }

    const PdfiumBinding& pdfium = *cache.binding_;
    auto entry = std::make_unique<CacheEntry>();
    entry->binding = &pdfium;
    entry->bytes = source.bytes;
    entry->document = pdfium.FPDF_LoadMemDocument64(entry->bytes->data(), entry->bytes->size(), "");
    if (!entry->document) {
        // The last error is process-wide and only meaningful right after a failed load.
        const unsigned long code = pdfium.FPDF_GetLastError();
        return std::unexpected(RenderError{
            RenderErrorKind::Pdfium, fmt::format("документ не открылся: {} (код {})", last_error_meaning(code), code)});
    }
    ++cache.documents_opened_;

    entry->form_info.version = abi::kFormFillInfoVersion;
    // The entry lives on the heap, so the address of form_info given here stays the same when the
    // list is reordered.
    entry->form = pdfium.FPDFDOC_InitFormFillEnvironment(entry->document, &entry->form_info);
    // A null form handle is how the drawing code knows to skip the form widgets, so a document
    // without a form gives up its environment at once.
    if (!entry->form || pdfium.FPDF_GetFormType(entry->document) == abi::FORMTYPE_NONE) {
        pdfium.FPDFDOC_ExitFormFillEnvironment(entry->form);
        entry->form = nullptr;
    }
    entry->key = source.key;

    entries.insert(entries.begin(), std::move(entry));
    // The new entry goes in first, so the list can be one over the bound for a moment; erasing the
    // tail closes the document used longest ago.
    if (entries.size() > PDFIUM_DOCUMENT_CACHE_SIZE) {
        entries.erase(entries.begin() + PDFIUM_DOCUMENT_CACHE_SIZE, entries.end());
    }
    return entries.front().get();
}

std::expected<PageInUse, RenderError> CacheAccess::find_or_load_page(PdfiumDocumentCache& cache, CacheEntry& entry,
                                                                     int index) {
    auto& pages = entry.pages;
    const auto hit = std::ranges::find_if(pages, [&](const KeptPage& page) { return page.index == index; });
    if (hit != pages.end()) {
        std::rotate(pages.begin(), hit, hit + 1);
        return PageInUse{&pages.front(), std::nullopt};
    }

    VELKORA_TRY(auto loaded, load_page_alone(cache, entry, index));
    // Anonymous sources (print jobs, recognition runs) draw each page once: their pages are not kept.
    if (entry.key.document == 0) return PageInUse{nullptr, std::move(loaded)};
    // Room for one page is made before the insert: with a bound of 4 and 4 pages, the last is
    // erased and 3 remain. The load came first, so a failed load closes nothing.
    if (pages.size() >= PDFIUM_PAGES_KEPT_PER_DOCUMENT) {
        pages.erase(pages.begin() + (PDFIUM_PAGES_KEPT_PER_DOCUMENT - 1), pages.end());
    }
    pages.insert(pages.begin(), std::move(loaded));
    return PageInUse{&pages.front(), std::nullopt};
}

std::expected<KeptPage, RenderError> CacheAccess::load_page_alone(PdfiumDocumentCache& cache, const CacheEntry& entry,
                                                                  int index) {
    const PdfiumBinding& pdfium = *cache.binding_;
    PageGuard page(pdfium, pdfium.FPDF_LoadPage(entry.document, index));
    if (!page.get()) {
        return std::unexpected(
            RenderError{RenderErrorKind::Pdfium, fmt::format("страница {} не загружается", index + 1)});
    }
    ++cache.pages_loaded_;
    const double width = pdfium.FPDF_GetPageWidthF(page.get());
    const double height = pdfium.FPDF_GetPageHeightF(page.get());
    return KeptPage{index, std::move(page), width, height};
}

}  // namespace detail

PdfiumDocumentCache::PdfiumDocumentCache(const detail::PdfiumBinding& binding) : binding_(&binding) {}
PdfiumDocumentCache::~PdfiumDocumentCache() = default;
PdfiumDocumentCache::PdfiumDocumentCache(PdfiumDocumentCache&&) noexcept = default;
PdfiumDocumentCache& PdfiumDocumentCache::operator=(PdfiumDocumentCache&&) noexcept = default;

std::optional<std::size_t> PdfiumDocumentCache::position_of(const RenderKey& key) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->key == key) return i;
    }
    return std::nullopt;
}

// Shares ownership, so the bytes stay readable even if the entry is dropped later; null when no
// open document has the key.
std::shared_ptr<const std::string> PdfiumDocumentCache::bytes_of(const RenderKey& key) const {
    const auto position = position_of(key);
    return position ? entries_[*position]->bytes : nullptr;
}

}  // namespace velkora::pdfium
