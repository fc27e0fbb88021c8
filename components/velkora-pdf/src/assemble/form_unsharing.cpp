// Copies of the form XObjects a redaction changes, so that pages drawing the same form keep it.

#include "assemble/form_unsharing.hpp"

#include <map>
#include <string>
#include <utility>

#include "assemble/redaction_geometry.hpp"
#include "velkora-pdf/limits.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/redaction.hpp"
#include "velkora-pdf/try.hpp"

namespace velkora::pdf::detail {
namespace {

// A resource name under which an owner draws a form.
struct Drawer {
    ContentOwner owner;
    std::string name;
};

// The references among the values of a resource dictionary's /XObject; none when it has none or
// it cannot be read.
std::vector<std::pair<std::string, ObjectId>> xobject_references(const PdfDocument& doc,
                                                                 const PdfDictionary& resources) {
    std::vector<std::pair<std::string, ObjectId>> found;
    const auto xobjects = dict_get_resolved(doc, resources, "XObject");
    if (!xobjects || !*xobjects || (*xobjects)->dictionary() == nullptr) return found;
    for (const auto& entry : *(*xobjects)->dictionary())
        if (const ObjectId* id = entry.value.reference()) found.emplace_back(entry.key(), *id);
    return found;
}

// Walks the forms `resources` names, and the forms they name in turn, noting the candidates met.
class FormWalk {
public:
    FormWalk(const PdfDocument& doc, const std::set<ObjectId>& candidates)
        : doc_(doc), candidates_(candidates) {}

    void walk(const PdfDictionary& resources, std::uint64_t depth) {
        if (depth > kMaxFormNesting) return;
        for (const auto& [name, id] : xobject_references(doc_, resources)) {
            if (all_found() || !visited_.insert(id).second) continue;
            if (candidates_.contains(id)) found_.insert(id);
            const auto form = load_object_outline(doc_, id.number, id.generation);
            if (!form || form->object.stream() == nullptr) continue;
            const auto own = dict_get_resolved(doc_, form->object.stream()->dict, "Resources");
            if (own && *own && (*own)->dictionary() != nullptr) walk(*(*own)->dictionary(), depth + 1);
        }
    }

    bool all_found() const { return found_.size() == candidates_.size(); }
    std::set<ObjectId> found() && { return std::move(found_); }

private:
    const PdfDocument& doc_;
    const std::set<ObjectId>& candidates_;
    std::set<ObjectId> visited_;
    std::set<ObjectId> found_;
};

// The candidates that a page other than `page_index` draws, directly or inside another form.
// Pages whose resources cannot be read do not count.
std::set<ObjectId> drawn_by_other_pages(const PdfDocument& doc, std::uint64_t page_index,
                                        const std::set<ObjectId>& candidates) {
    FormWalk walk(doc, candidates);
    for (std::uint64_t index = 0; index < doc.pages.size() && !walk.all_found(); ++index) {
        if (index == page_index) continue;
        if (const auto resources = page_resources(doc, index)) walk.walk(*resources, 0);
    }
    return std::move(walk).found();
}

// Who draws each form on the page: the page's resources and those of every form it paints.
std::expected<std::map<ObjectId, std::vector<Drawer>>, PdfError> drawers_on_page(
    const PdfDocument& doc, std::uint64_t page_index, const PageTextScan& scan) {
    std::map<ObjectId, std::vector<Drawer>> drawers;
    VELKORA_TRY(const PdfDictionary page, page_resources(doc, page_index));
    for (auto& [name, id] : xobject_references(doc, page))
        if (scan.forms.contains(id)) drawers[id].push_back(Drawer{std::nullopt, std::move(name)});
    for (const auto& [form_id, parsed] : scan.forms) {
        VELKORA_TRY(const PdfObject form, load_object(doc, form_id.number, form_id.generation));
        if (form.stream() == nullptr) continue;
        VELKORA_TRY(std::optional<PdfObject> own, dict_get_resolved(doc, form.stream()->dict, "Resources"));
        const PdfDictionary* resources = own && own->dictionary() != nullptr ? own->dictionary()
                                         : parsed.inherited_resources       ? &*parsed.inherited_resources
                                                                            : nullptr;
        if (resources == nullptr) continue;
        for (auto& [name, id] : xobject_references(doc, *resources))
            if (scan.forms.contains(id)) drawers[id].push_back(Drawer{form_id, std::move(name)});
    }
    return drawers;
}

// The forms to copy: the changed ones other pages draw, and, since naming a copy changes the
// form that draws it, every shared form above them.
std::set<ObjectId> forms_to_copy(const std::set<ObjectId>& changed, const std::set<ObjectId>& shared,
                                 const std::map<ObjectId, std::vector<Drawer>>& drawers) {
    std::set<ObjectId> copies;
    std::vector<ObjectId> pending(changed.begin(), changed.end());
    while (!pending.empty()) {
        const ObjectId form = pending.back();
        pending.pop_back();
        if (!shared.contains(form) || !copies.insert(form).second) continue;
        if (const auto found = drawers.find(form); found != drawers.end())
            for (const Drawer& drawer : found->second)
                if (drawer.owner) pending.push_back(*drawer.owner);
    }
    return copies;
}

// Stores a copy of the form under a fresh number. A form without resources of its own gets those
// it was painted with on this page, so that names can be changed in the copy alone.
std::expected<ObjectId, PdfError> copy_form(PdfDocument& doc, ObjectId form, const ParsedForm& parsed) {
    VELKORA_TRY(PdfObject copy, load_object(doc, form.number, form.generation));
    if (PdfStream* stream = copy.stream();
        stream != nullptr && !stream->dict.contains("Resources") && parsed.inherited_resources)
        stream->dict.insert("Resources", PdfObject::make_dictionary(*parsed.inherited_resources));
    VELKORA_TRY(const std::uint32_t number, next_object_number(doc));
    set_object(doc, number, 0, std::move(copy));
    return ObjectId{number, 0};
}

}  // namespace

std::set<ObjectId> forms_changed_by(const PageTextScan& scan, const std::vector<PdfRect>& areas) {
    std::set<ObjectId> changed;
    for (const GlyphPlacement& glyph : scan.glyphs)
        if (glyph.location.owner && centre_in_areas(glyph.box, areas)) changed.insert(*glyph.location.owner);
    for (const ImagePlacement& image : scan.images)
        if (image.owner && overlaps_any(image.box, areas)) changed.insert(*image.owner);
    return changed;
}

std::expected<bool, PdfError> unshare_changed_forms(PdfDocument& doc, std::uint64_t page_index,
                                                    const PageTextScan& scan,
                                                    const std::set<ObjectId>& changed) {
    if (changed.empty()) return false;
    VELKORA_TRY(const auto drawers, drawers_on_page(doc, page_index, scan));
    std::set<ObjectId> on_page;
    for (const auto& [form, parsed] : scan.forms) on_page.insert(form);
    const std::set<ObjectId> copies = forms_to_copy(changed, drawn_by_other_pages(doc, page_index, on_page), drawers);
    if (copies.empty()) return false;

    std::map<ObjectId, ObjectId> copy_of;
    for (const ObjectId form : copies) {
        VELKORA_TRY(const ObjectId copy, copy_form(doc, form, scan.forms.at(form)));
        copy_of.emplace(form, copy);
    }
    for (const auto& [form, copy] : copy_of) {
        const auto found = drawers.find(form);
        if (found == drawers.end()) continue;
        for (const Drawer& drawer : found->second) {
            ContentOwner owner = drawer.owner;
            if (owner)
                if (const auto drawer_copy = copy_of.find(*owner); drawer_copy != copy_of.end()) owner = drawer_copy->second;
            VELKORA_TRY_VOID(set_owner_xobject(doc, page_index, scan, owner, drawer.name, copy.number));
        }
    }
    return true;
}

}  // namespace velkora::pdf::detail
