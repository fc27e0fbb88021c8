#pragma once
// Storing a changed page dictionary back under the page's object.

#include <cstdint>
#include <expected>
#include <string>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pdf::detail {

inline constexpr std::string_view kPageWithoutObject = "страница без ссылки на объект";

// Stores `page` as page `page_index`'s object. Errors: NoSuchPage; EditFailed for a page held
// directly in the page tree, which has no object of its own to store.
inline std::expected<void, PdfError> store_page_dictionary(PdfDocument& doc, std::uint64_t page_index,
                                                           PdfDictionary page) {
    VELKORA_TRY(const PageEntry entry, page_entry(doc, page_index));
    if (entry.object_id.number == 0) return std::unexpected(PdfError::edit_failed(std::string(kPageWithoutObject)));
    set_object(doc, entry.object_id.number, entry.object_id.generation, PdfObject::make_dictionary(std::move(page)));
    return {};
}

}  // namespace velkora::pdf::detail
