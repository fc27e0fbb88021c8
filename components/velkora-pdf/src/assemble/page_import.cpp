#include "velkora-pdf/page_import.hpp"

#include <algorithm>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/outline.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/page_tree_edit.hpp"

#include "assemble/form_import.hpp"

namespace velkora::pdf {
namespace {

// One requested page: its index in the source and its number in the destination, taken before
// anything is copied.
struct PlannedPage {
    std::uint64_t index = 0;
    ObjectId target;
};

PdfObject reference(ObjectId id) { return PdfObject::make_reference(id); }

bool has_subtype(const PdfDictionary& annotation, std::string_view subtype) {
    const PdfObject* value = annotation.find("Subtype");
    return value && value->is_name(subtype);
}

// What becomes of a link annotation on a copied page.
struct LinkFate {
    bool dropped = false;
    std::optional<PdfObject> new_dest;  // set when the link is retargeted
};

// A link whose target page is copied too points at the copy: an explicit destination keeps its
// view, any other becomes [page /Fit]. A link whose target is not copied is dropped.
LinkFate retarget_link(ObjectCopier& copier, const PdfDictionary& link) {
    const std::optional<PdfObject> value = destination_value(copier.source, link);
    if (!value) return {};
    const std::optional<ObjectId> page = resolve_destination(copier.source, *value);
    const auto mapped = page ? copier.preset.find(*page) : copier.preset.end();
    if (mapped == copier.preset.end()) return LinkFate{.dropped = true, .new_dest = std::nullopt};
    PdfArray dest{reference(mapped->second)};
    const auto resolved = resolve_object(copier.source, *value);
    const PdfArray* explicit_dest = resolved ? resolved->array() : nullptr;
    if (explicit_dest) {
        for (std::size_t i = 1; i < explicit_dest->size(); ++i) dest.push_back(copy_value(copier, (*explicit_dest)[i]));
    } else {
        dest.push_back(PdfObject::make_name("Fit"));
    }
    return LinkFate{.dropped = false, .new_dest = PdfObject::make_array(std::move(dest))};
}

// The destination number of an annotation held by reference: the one the copier gave it when
// something else referred to it first (a popup's /Parent), so such references still meet it, or a
// fresh one. The import stores the annotation itself, so a queued plain copy is dropped.
std::expected<ObjectId, PdfError> annotation_target(ObjectCopier& copier, ObjectId source_id) {
    if (const auto copied = copier.copied.find(source_id); copied != copier.copied.end()) {
        std::erase_if(copier.pending, [source_id](const auto& queued) { return queued.first == source_id; });
        return copied->second;
    }
    VELKORA_TRY(const std::uint32_t number, next_object_number(copier.target));
    const ObjectId target{number, 0};
    copier.copied.emplace(source_id, target);
    return target;
}

// The copy of one element of a page's /Annots for the new page, or none when it is dropped.
// Widgets held by reference are noted in `widgets` for the form.
std::expected<std::optional<PdfObject>, PdfError> import_annotation(ObjectCopier& copier, const PdfObject& element,
                                                                    ObjectId new_page, std::vector<ObjectId>& widgets) {
    const ObjectId* source_id = element.reference();
    auto resolved = resolve_object(copier.source, element);
    if (!resolved || !resolved->dictionary()) return std::nullopt;
    PdfDictionary annotation = std::move(*resolved->dictionary());

    LinkFate fate;
    if (has_subtype(annotation, "Link")) {
        fate = retarget_link(copier, annotation);
        if (fate.dropped) return std::nullopt;
        if (fate.new_dest) {
            annotation.erase("A");
            annotation.erase("Dest");
        }
    }
    if (source_id && has_subtype(annotation, "Widget")) widgets.push_back(*source_id);
    annotation.erase("P");
    annotation.erase("StructParent");
    PdfDictionary copy = copy_dictionary(copier, annotation);
    if (fate.new_dest) copy.insert("Dest", std::move(*fate.new_dest));
    copy.insert("P", reference(new_page));
    if (!source_id) return PdfObject::make_dictionary(std::move(copy));

    VELKORA_TRY(const ObjectId target, annotation_target(copier, *source_id));
    set_object(copier.target, target.number, target.generation, PdfObject::make_dictionary(std::move(copy)));
    return reference(target);
}

// Copies one requested page under its planned number, as a kid of `root`.
std::expected<void, PdfError> copy_page(ObjectCopier& copier, const PlannedPage& planned, ObjectId root,
                                        std::vector<ObjectId>& widgets) {
    VELKORA_TRY(PdfDictionary page, page_with_inherited_attributes(copier.source, planned.index));
    for (const std::string_view key : {"Parent", "StructParents", "B", "PieceInfo"}) page.erase(key);
    const std::optional<PdfObject> annotations = page.erase("Annots");
    PdfDictionary copy = copy_dictionary(copier, page);
    copy.insert("Parent", reference(root));

    // An /Annots that cannot be read or is no array leaves the new page without annotations.
    const auto list = annotations ? resolve_object(copier.source, *annotations) : PdfObject();
    PdfArray kept;
    if (list && list->array()) {
        for (const PdfObject& element : *list->array()) {
            VELKORA_TRY(std::optional<PdfObject> annotation,
                        import_annotation(copier, element, planned.target, widgets));
            if (annotation) kept.push_back(std::move(*annotation));
        }
    }
    if (!kept.empty()) copy.insert("Annots", PdfObject::make_array(std::move(kept)));
    set_object(copier.target, planned.target.number, planned.target.generation,
               PdfObject::make_dictionary(std::move(copy)));
    return {};
}

// Numbers for the new pages, in request order, before any other; the page map points each
// source page at the copy of its last request.
std::expected<std::vector<PlannedPage>, PdfError> plan_pages(ObjectCopier& copier,
                                                             const std::vector<std::uint64_t>& indices) {
    std::vector<PlannedPage> plan;
    plan.reserve(indices.size());
    const std::vector<PageEntry>& pages = copier.source.pages;
    for (const std::uint64_t index : indices) {
        if (index >= pages.size()) return std::unexpected(PdfError::no_such_page(index, pages.size()));
        VELKORA_TRY(const std::uint32_t number, next_object_number(copier.target));
        const ObjectId target{number, 0};
        // A page held directly in its parent's /Kids has no id that anything could refer to.
        if (const ObjectId source = pages[index].object_id; source.number != 0) {
            copier.preset.insert_or_assign(source, target);
        }
        plan.push_back(PlannedPage{index, target});
    }
    return plan;
}

// The fields of the copied widgets join the destination's form, with the source form's
// defaults. Nothing changes when no widget brought a field.
std::expected<void, PdfError> import_form_fields(ObjectCopier& copier, const std::vector<ObjectId>& widgets) {
    const std::vector<ObjectId> fields = copied_top_level_fields(copier, widgets);
    if (fields.empty()) return {};
    const SourceFormDefaults defaults = copy_source_form_defaults(copier);
    copy_object_graph(copier);
    return join_destination_form(copier.target, fields, defaults);
}

}  // namespace

std::expected<ImportedPages, PdfError> import_pages(PdfDocument& destination, const PdfDocument& source,
                                                    const std::vector<std::uint64_t>& indices, std::uint64_t at) {
    ObjectCopier copier(source, destination);
    VELKORA_TRY(const std::vector<PlannedPage> plan, plan_pages(copier, indices));
    VELKORA_TRY(const ObjectId root, root_pages_id(destination));

    std::vector<ObjectId> widgets;
    for (const PlannedPage& planned : plan) VELKORA_TRY_VOID(copy_page(copier, planned, root, widgets));
    copy_object_graph(copier);

    ImportedPages imported;
    imported.page_map = copier.preset;
    VELKORA_TRY_VOID(import_form_fields(copier, widgets));

    VELKORA_TRY(std::vector<ObjectId> pages, push_down_page_attributes(destination));
    const auto position = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(at, pages.size()));
    imported.new_pages.reserve(plan.size());
    for (const PlannedPage& planned : plan) imported.new_pages.push_back(planned.target);
    pages.insert(pages.begin() + position, imported.new_pages.begin(), imported.new_pages.end());
    VELKORA_TRY_VOID(set_page_list(destination, pages));
    return imported;
}

}  // namespace velkora::pdf
