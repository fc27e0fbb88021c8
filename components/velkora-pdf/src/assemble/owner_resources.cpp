// Pointing a picture name of a page or form XObject at another image object.

#include <functional>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_tree_edit.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/redaction.hpp"
#include "velkora-pdf/writer.hpp"

#include "assemble/page_store.hpp"

namespace velkora::pdf {
namespace {

// A copy of the dictionary's /Resources when it resolves to a dictionary, else `fallback`.
std::expected<PdfDictionary, PdfError> own_resources(const PdfDocument& doc, const PdfDictionary& dict,
                                                     const PdfDictionary* fallback) {
    // Only a failed read is an error; /Resources that is missing or no dictionary leads to the
    // fallback.
    VELKORA_TRY(std::optional<PdfObject> resources, dict_get_resolved(doc, dict, "Resources"));
    if (resources && resources->dictionary() != nullptr) return std::move(*resources->dictionary());
    return fallback != nullptr ? *fallback : PdfDictionary{};
}

using ResourceChange = std::function<std::expected<void, PdfError>(PdfDictionary& resources)>;

// Applies `change` to a direct copy of the owner's resources and stores the owner with it.
std::expected<void, PdfError> change_owner_resources(PdfDocument& doc, std::uint64_t page_index,
                                                     const PageTextScan& scan, const ContentOwner& owner,
                                                     const ResourceChange& change) {
    // A set owner is a form XObject; an empty one means the page itself.
    if (owner) {
        VELKORA_TRY(PdfObject form, load_object(doc, owner->number, owner->generation));
        PdfStream* stream = form.stream();
        if (stream == nullptr) return std::unexpected(PdfError::edit_failed("форма не поток"));
        // A form without /Resources of its own draws with those the scan noted as inherited. They
        // have to be copied in whole: once the form has its own dictionary, names left out of it
        // would no longer be found.
        const auto parsed = scan.forms.find(*owner);
        const PdfDictionary* inherited = parsed != scan.forms.end() && parsed->second.inherited_resources
                                             ? &*parsed->second.inherited_resources
                                             : nullptr;
        VELKORA_TRY(PdfDictionary resources, own_resources(doc, stream->dict, inherited));
        // An error here returns before anything is stored, so the owner stays as it was.
        VELKORA_TRY_VOID(change(resources));
        // The dictionary is stored directly in the owner, so a resources object shared with other
        // pages or forms keeps its content.
        stream->dict.insert("Resources", PdfObject::make_dictionary(std::move(resources)));
        set_object(doc, owner->number, owner->generation, std::move(form));
        return {};
    }
    // /Resources may sit on a parent node of the page tree. Taking inherited attributes first puts
    // the change on this page alone and leaves its siblings untouched.
    VELKORA_TRY(PdfDictionary page, page_with_inherited_attributes(doc, page_index));
    VELKORA_TRY(PdfDictionary resources, own_resources(doc, page, nullptr));
    VELKORA_TRY_VOID(change(resources));
    page.insert("Resources", PdfObject::make_dictionary(std::move(resources)));
    return detail::store_page_dictionary(doc, page_index, std::move(page));
}

}  // namespace

// The name goes through write_object so that it is written as a PDF name, with its slash: Im1
// gives "/Im1 Do".
std::string xobject_painting(const std::string& name) {
    std::string painting;
    write_object(PdfObject::make_name(name), painting);
    painting += " Do";
    return painting;
}

// Changes only the dictionary passed in; the document is read to resolve /XObject, and storing the
// result is up to the caller.
std::expected<void, PdfError> set_xobject_resource(const PdfDocument& doc, PdfDictionary& resources,
                                                   const std::string& name, ObjectId id) {
    VELKORA_TRY(std::optional<PdfObject> xobjects, dict_get_resolved(doc, resources, "XObject"));
    PdfDictionary names;
    // The entries are carried over into a direct dictionary, so an /XObject object that others
    // refer to is not altered. Without one, the new name starts an empty dictionary.
    if (xobjects && xobjects->dictionary() != nullptr) names = std::move(*xobjects->dictionary());
    names.insert(name, PdfObject::make_reference(id));
    resources.insert("XObject", PdfObject::make_dictionary(std::move(names)));
    return {};
}

// The content stream needs no edit: it paints the same name, which now leads to object `number`.
// Every painting of that name by this owner changes with it.
std::expected<void, PdfError> set_owner_xobject(PdfDocument& doc, std::uint64_t page_index, const PageTextScan& scan,
                                                const ContentOwner& owner, const std::string& name,
                                                std::uint32_t number) {
    return change_owner_resources(doc, page_index, scan, owner, [&](PdfDictionary& resources) {
        return set_xobject_resource(doc, resources, name, ObjectId{number, 0});
    });
}

// Existing names keep their objects; the new picture shows only where the content is edited to
// paint the returned name.
std::expected<std::string, PdfError> add_owner_xobject(PdfDocument& doc, std::uint64_t page_index,
                                                       const PageTextScan& scan, const ContentOwner& owner,
                                                       const std::string& base, std::uint32_t number) {
    // Filled in by the callback, which runs before change_owner_resources returns, so the
    // reference to it stays valid.
    std::string name;
    VELKORA_TRY_VOID(change_owner_resources(
        doc, page_index, scan, owner, [&](PdfDictionary& resources) -> std::expected<void, PdfError> {
            VELKORA_TRY(std::optional<PdfObject> xobjects, dict_get_resolved(doc, resources, "XObject"));
            const PdfDictionary* names = xobjects ? xobjects->dictionary() : nullptr;
            name = fmt::format("{}R{}", base, number);
            // Tries names until one is free, so no existing entry is replaced: base Im1 and number
            // 42 give Im1R42, then Im1R42_1, then Im1R42_2.
            for (int attempt = 1; names != nullptr && names->contains(name); ++attempt)
                name = fmt::format("{}R{}_{}", base, number, attempt);
            return set_xobject_resource(doc, resources, name, ObjectId{number, 0});
        }));
    return name;
}

// Takes away the name only: the object it led to stays in the document, and content that still
// paints the name is not edited here.
std::expected<void, PdfError> remove_owner_xobject(PdfDocument& doc, std::uint64_t page_index, const PageTextScan& scan,
                                                   const ContentOwner& owner, const std::string& name) {
    return change_owner_resources(
        doc, page_index, scan, owner, [&](PdfDictionary& resources) -> std::expected<void, PdfError> {
            VELKORA_TRY(std::optional<PdfObject> xobjects, dict_get_resolved(doc, resources, "XObject"));
            // Having no names to remove is a success, not an error; the owner is still stored
            // again with its resources.
            if (!xobjects || xobjects->dictionary() == nullptr) return {};
            xobjects->dictionary()->erase(name);
            // `xobjects` is a resolved copy, so the erasure counts only once it is put back, now
            // as a direct dictionary of this owner.
            resources.insert("XObject", std::move(*xobjects));
            return {};
        });
}

}  // namespace velkora::pdf
