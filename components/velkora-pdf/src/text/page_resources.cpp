#include "velkora-pdf/page_resources.hpp"

#include <optional>
#include <string>

#include "text/editable_dictionary.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/try.hpp"

namespace velkora::pdf {
using detail::editable_entry;
using detail::EditableDictionary;
using detail::write_back;

std::expected<void, PdfError> add_page_resource(PdfDocument& doc, std::uint64_t page_index,
                                                std::string_view category, std::string_view name,
                                                PdfObject object) {
    VELKORA_TRY(PdfDictionary page, page_dictionary(doc, page_index));
    VELKORA_TRY(const PageEntry entry, page_entry(doc, page_index));

    const PdfObject* own = page.find("Resources");
    EditableDictionary resources;
    if (own != nullptr && (own->dictionary() || own->reference())) {
        VELKORA_TRY(resources, editable_entry(doc, own));
    } else {
        VELKORA_TRY(resources.dict, page_resources(doc, page_index));
    }

    VELKORA_TRY(EditableDictionary names, editable_entry(doc, resources.dict.find(category)));
    names.dict.insert(std::string(name), std::move(object));

    write_back(doc, std::move(names), resources.dict, std::string(category));
    write_back(doc, std::move(resources), page, "Resources");
    set_object(doc, entry.object_id.number, entry.object_id.generation,
               PdfObject::make_dictionary(std::move(page)));
    return {};
}

}  // namespace velkora::pdf
