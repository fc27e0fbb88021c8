#include "velkora-pdf/page_resources.hpp"

#include <string>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pdf {
namespace {

// A copy of the dictionary an entry holds, directly or through a reference; a new empty one for
// anything else. The copy is the caller's to change: a referenced object is never written, so
// the pages and nodes that share it keep what they had.
std::expected<PdfDictionary, PdfError> dictionary_copy(const PdfDocument& doc, const PdfObject* entry) {
    if (entry == nullptr) return PdfDictionary{};
    if (const PdfDictionary* direct = entry->dictionary()) return *direct;
    if (const ObjectId* reference = entry->reference()) {
        VELKORA_TRY(PdfObject loaded, load_object(doc, reference->number, reference->generation));
        if (PdfDictionary* dict = loaded.dictionary()) return std::move(*dict);
    }
    return PdfDictionary{};
}

// Whether the page's own resource dictionary, held in the page itself, already names `object`
// under `name` in a category dictionary held there too: adding it again changes nothing.
bool holds_own_resource(const PdfDictionary& page, std::string_view category, std::string_view name,
                        const PdfObject& object) {
    const PdfObject* own = page.find("Resources");
    const PdfDictionary* resources = own != nullptr ? own->dictionary() : nullptr;
    const PdfObject* names = resources != nullptr ? resources->find(category) : nullptr;
    const PdfObject* held = names != nullptr && names->dictionary() != nullptr ? names->dictionary()->find(name)
                                                                               : nullptr;
    return held != nullptr && *held == object;
}

}  // namespace

std::expected<void, PdfError> add_page_resource(PdfDocument& doc, std::uint64_t page_index, std::string_view category,
                                                std::string_view name, PdfObject object) {
    VELKORA_TRY(PdfDictionary page, page_dictionary(doc, page_index));
    if (holds_own_resource(page, category, name, object)) return {};
    VELKORA_TRY(const PageEntry entry, page_entry(doc, page_index));

    const PdfObject* own = page.find("Resources");
    PdfDictionary resources;
    if (own != nullptr && (own->dictionary() || own->reference())) {
        VELKORA_TRY(resources, dictionary_copy(doc, own));
    } else {
        VELKORA_TRY(resources, page_resources(doc, page_index));
    }

    VELKORA_TRY(PdfDictionary names, dictionary_copy(doc, resources.find(category)));
    names.insert(std::string(name), std::move(object));
    resources.insert(std::string(category), PdfObject::make_dictionary(std::move(names)));
    page.insert("Resources", PdfObject::make_dictionary(std::move(resources)));
    set_object(doc, entry.object_id.number, entry.object_id.generation, PdfObject::make_dictionary(std::move(page)));
    return {};
}

}  // namespace velkora::pdf
