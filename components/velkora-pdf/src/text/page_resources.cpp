#include "velkora-pdf/page_resources.hpp"

#include <optional>
#include <string>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/try.hpp"

namespace velkora::pdf {
namespace {

// A dictionary being changed and the indirect object it goes back into, when it came from one.
struct Editable {
    PdfDictionary dict;
    std::optional<ObjectId> stored_in;
};

// The dictionary an entry holds: a direct one as a copy; a referenced one as a copy of the
// object; anything else as a new empty dictionary that replaces the entry.
std::expected<Editable, PdfError> editable_entry(const PdfDocument& doc, const PdfObject* entry) {
    if (entry == nullptr) return Editable{};
    if (const PdfDictionary* direct = entry->dictionary()) return Editable{*direct, std::nullopt};
    if (const ObjectId* reference = entry->reference()) {
        VELKORA_TRY(PdfObject loaded, load_object(doc, reference->number, reference->generation));
        if (PdfDictionary* dict = loaded.dictionary()) return Editable{std::move(*dict), *reference};
    }
    return Editable{};
}

// Puts an edited dictionary back: into its object, or under `key` of `parent`.
void write_back(PdfDocument& doc, Editable edited, PdfDictionary& parent, std::string key) {
    if (edited.stored_in) {
        set_object(doc, edited.stored_in->number, edited.stored_in->generation,
                   PdfObject::make_dictionary(std::move(edited.dict)));
    } else {
        parent.insert(std::move(key), PdfObject::make_dictionary(std::move(edited.dict)));
    }
}

}  // namespace

std::expected<void, PdfError> add_page_resource(PdfDocument& doc, std::uint64_t page_index,
                                                std::string_view category, std::string_view name,
                                                PdfObject object) {
    VELKORA_TRY(PdfDictionary page, page_dictionary(doc, page_index));
    VELKORA_TRY(const PageEntry entry, page_entry(doc, page_index));

    const PdfObject* own = page.find("Resources");
    Editable resources;
    if (own != nullptr && (own->dictionary() || own->reference())) {
        VELKORA_TRY(resources, editable_entry(doc, own));
    } else {
        VELKORA_TRY(resources.dict, page_resources(doc, page_index));
    }

    VELKORA_TRY(Editable names, editable_entry(doc, resources.dict.find(category)));
    names.dict.insert(std::string(name), std::move(object));

    write_back(doc, std::move(names), resources.dict, std::string(category));
    write_back(doc, std::move(resources), page, "Resources");
    set_object(doc, entry.object_id.number, entry.object_id.generation,
               PdfObject::make_dictionary(std::move(page)));
    return {};
}

}  // namespace velkora::pdf
