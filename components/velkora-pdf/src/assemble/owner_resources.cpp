// Pointing a picture name of a page or form XObject at another image object.

#include "assemble/page_store.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_tree_edit.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/redaction.hpp"
#include "velkora-pdf/try.hpp"

namespace velkora::pdf {
namespace {

// A copy of the dictionary's /Resources when it resolves to a dictionary, else `fallback`.
std::expected<PdfDictionary, PdfError> own_resources(const PdfDocument& doc, const PdfDictionary& dict,
                                                     const PdfDictionary* fallback) {
    VELKORA_TRY(std::optional<PdfObject> resources, dict_get_resolved(doc, dict, "Resources"));
    if (resources && resources->dictionary() != nullptr) return std::move(*resources->dictionary());
    return fallback != nullptr ? *fallback : PdfDictionary{};
}

}  // namespace

std::expected<void, PdfError> set_xobject_resource(const PdfDocument& doc, PdfDictionary& resources,
                                                   const std::string& name, ObjectId id) {
    VELKORA_TRY(std::optional<PdfObject> xobjects, dict_get_resolved(doc, resources, "XObject"));
    PdfDictionary names;
    if (xobjects && xobjects->dictionary() != nullptr) names = std::move(*xobjects->dictionary());
    names.insert(name, PdfObject::make_reference(id));
    resources.insert("XObject", PdfObject::make_dictionary(std::move(names)));
    return {};
}

std::expected<void, PdfError> set_owner_xobject(PdfDocument& doc, std::uint64_t page_index,
                                                const PageTextScan& scan, const ContentOwner& owner,
                                                const std::string& name, std::uint32_t number) {
    const ObjectId target{number, 0};
    if (owner) {
        VELKORA_TRY(PdfObject form, load_object(doc, owner->number, owner->generation));
        PdfStream* stream = form.stream();
        if (stream == nullptr) return std::unexpected(PdfError::edit_failed("форма не поток"));
        const auto parsed = scan.forms.find(*owner);
        const PdfDictionary* inherited = parsed != scan.forms.end() && parsed->second.inherited_resources
                                             ? &*parsed->second.inherited_resources
                                             : nullptr;
        VELKORA_TRY(PdfDictionary resources, own_resources(doc, stream->dict, inherited));
        VELKORA_TRY_VOID(set_xobject_resource(doc, resources, name, target));
        stream->dict.insert("Resources", PdfObject::make_dictionary(std::move(resources)));
        set_object(doc, owner->number, owner->generation, std::move(form));
        return {};
    }
    VELKORA_TRY(PdfDictionary page, page_with_inherited_attributes(doc, page_index));
    VELKORA_TRY(PdfDictionary resources, own_resources(doc, page, nullptr));
    VELKORA_TRY_VOID(set_xobject_resource(doc, resources, name, target));
    page.insert("Resources", PdfObject::make_dictionary(std::move(resources)));
    return detail::store_page_dictionary(doc, page_index, std::move(page));
}

}  // namespace velkora::pdf
