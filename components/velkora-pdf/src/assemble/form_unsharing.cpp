// Copies of the form XObjects a redaction changes, so that what else draws the same form keeps it.

#include "assemble/form_unsharing.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/content_edits.hpp"
#include "velkora-pdf/limits.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/redaction.hpp"

#include "assemble/redaction_geometry.hpp"

namespace velkora::pdf::detail {
namespace {

// Levels of the form field tree visited below /AcroForm /Fields.
constexpr int kMaxFieldLevels = 16;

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

// Walks the forms that resource dictionaries and appearances name, and the forms they name in
// turn, noting the candidates met. What cannot be read is passed over.
class FormWalk {
public:
    FormWalk(const PdfDocument& doc, const std::set<ObjectId>& candidates) : doc_(doc), candidates_(candidates) {}

    void walk(const PdfDictionary& resources, std::uint64_t depth) {
        if (depth > kMaxFormNesting) return;
        for (const auto& [name, id] : xobject_references(doc_, resources)) walk_form(id, depth);
    }

    // The appearance streams of an annotation or a field: /N, /R and /D, each a stream or a
    // dictionary of streams by appearance state.
    void walk_appearances(const PdfDictionary& owner) {
        const auto appearances = dict_get_resolved(doc_, owner, "AP");
        if (!appearances || !*appearances || (*appearances)->dictionary() == nullptr) return;
        for (const auto& entry : *(*appearances)->dictionary()) {
            if (const PdfDictionary* states = entry.value.dictionary()) walk_states(*states);
            const ObjectId* id = entry.value.reference();
            if (id == nullptr) continue;
            const auto value = load_object_outline(doc_, id->number, id->generation);
            if (value && value->object.dictionary() != nullptr) walk_states(*value->object.dictionary());
            else walk_form(*id, 0);
        }
    }

    bool all_found() const { return found_.size() == candidates_.size(); }
    std::set<ObjectId> found() && { return std::move(found_); }

private:
    void walk_form(ObjectId id, std::uint64_t depth) {
        if (all_found() || !visited_.insert(id).second) return;
        if (candidates_.contains(id)) found_.insert(id);
        const auto form = load_object_outline(doc_, id.number, id.generation);
        if (!form || form->object.stream() == nullptr) return;
        const auto own = dict_get_resolved(doc_, form->object.stream()->dict, "Resources");
        if (own && *own && (*own)->dictionary() != nullptr) walk(*(*own)->dictionary(), depth + 1);
    }

    void walk_states(const PdfDictionary& states) {
        for (const auto& state : states)
            if (const ObjectId* id = state.value.reference()) walk_form(*id, 0);
    }

    const PdfDocument& doc_;
    const std::set<ObjectId>& candidates_;
    std::set<ObjectId> visited_;
    std::set<ObjectId> found_;
};

// The annotations of page `page_index`, their appearances walked.
void walk_annotations(const PdfDocument& doc, std::uint64_t page_index, FormWalk& walk) {
    const auto page = page_dictionary(doc, page_index);
    if (!page) return;
    const auto annotations = dict_get_resolved(doc, *page, "Annots");
    if (!annotations || !*annotations || (*annotations)->array() == nullptr) return;
    for (const PdfObject& entry : *(*annotations)->array()) {
        const auto annotation = resolve_object(doc, entry);
        if (annotation && annotation->dictionary() != nullptr) walk.walk_appearances(*annotation->dictionary());
    }
}

// The fields of /AcroForm and their kids, their appearances walked: a widget that no page lists
// still shows its appearance when the form is filled or printed.
void walk_fields(const PdfDocument& doc, FormWalk& walk) {
    const auto catalog = catalog_dictionary(doc);
    if (!catalog) return;
    const auto form = dict_get_resolved(doc, *catalog, "AcroForm");
    if (!form || !*form || (*form)->dictionary() == nullptr) return;
    const auto fields = dict_get_resolved(doc, *(*form)->dictionary(), "Fields");
    if (!fields || !*fields || (*fields)->array() == nullptr) return;
    std::vector<std::pair<PdfObject, int>> pending;
    for (const PdfObject& field : *(*fields)->array()) pending.emplace_back(field, 0);
    std::set<ObjectId> seen;
    while (!pending.empty() && !walk.all_found()) {
        auto [entry, level] = std::move(pending.back());
        pending.pop_back();
        if (const ObjectId* id = entry.reference(); id != nullptr && !seen.insert(*id).second) continue;
        const auto field = resolve_object(doc, entry);
        if (!field || field->dictionary() == nullptr) continue;
        walk.walk_appearances(*field->dictionary());
        const auto kids = dict_get_resolved(doc, *field->dictionary(), "Kids");
        if (level + 1 >= kMaxFieldLevels || !kids || !*kids || (*kids)->array() == nullptr) continue;
        for (const PdfObject& kid : *(*kids)->array()) pending.emplace_back(kid, level + 1);
    }
}

// The candidates drawn outside the content of page `page_index`: by another page, directly or
// inside another form, or shown by the appearance of an annotation (of any page, this one too)
// or of a form field. Pages and annotations that cannot be read do not count.
std::set<ObjectId> drawn_elsewhere(const PdfDocument& doc, std::uint64_t page_index,
                                   const std::set<ObjectId>& candidates) {
    FormWalk walk(doc, candidates);
    for (std::uint64_t index = 0; index < doc.pages.size() && !walk.all_found(); ++index) {
        if (index != page_index)
            if (const auto resources = page_resources(doc, index)) walk.walk(*resources, 0);
        walk_annotations(doc, index, walk);
    }
    walk_fields(doc, walk);
    return std::move(walk).found();
}

// Marks the drawings whose own content the areas change (a glyph centred in an area, a picture
// overlapping one), and every drawing that paints one of them.
class ChangedDrawings {
public:
    explicit ChangedDrawings(const std::vector<FormDrawing>& drawings)
        : drawings_(drawings), changed_(drawings.size(), false) {
        for (std::uint32_t i = 0; i < drawings.size(); ++i) by_form_[drawings[i].form].push_back(i);
    }

    std::vector<bool> of(const PageTextScan& scan, const std::vector<PdfRect>& areas) && {
        for (std::size_t i = 0; i < scan.glyphs.size(); ++i)
            if (const GlyphPlacement& glyph = scan.glyphs[i]; glyph.location.owner && centre_in_areas(glyph.box, areas))
                mark(*glyph.location.owner, i, &FormDrawing::glyphs_begin, &FormDrawing::glyphs_end);
        for (std::size_t i = 0; i < scan.images.size(); ++i)
            if (const ImagePlacement& image = scan.images[i]; image.owner && overlaps_any(image.box, areas))
                mark(*image.owner, i, &FormDrawing::images_begin, &FormDrawing::images_end);
        return std::move(changed_);
    }

private:
    using Bound = std::size_t FormDrawing::*;

    // The drawing of `form` that recorded position `at` of a list is the last one of that form
    // to start at or before it: drawings of one form never hold one another.
    void mark(ObjectId form, std::size_t at, Bound begin, Bound end) {
        const auto found = by_form_.find(form);
        if (found == by_form_.end()) return;
        const std::vector<std::uint32_t>& of_form = found->second;
        const auto after = std::partition_point(of_form.begin(), of_form.end(),
                                                [&](std::uint32_t d) { return drawings_[d].*begin <= at; });
        if (after == of_form.begin() || at >= drawings_[*std::prev(after)].*end) return;
        for (std::optional<std::uint32_t> up = *std::prev(after); up && !changed_[*up]; up = drawings_[*up].parent)
            changed_[*up] = true;
    }

    const std::vector<FormDrawing>& drawings_;
    std::vector<bool> changed_;
    std::map<ObjectId, std::vector<std::uint32_t>> by_form_;  // drawing positions, in recording order
};

// The changed drawings that need a form of their own: every one of a form that something else
// draws too, every one but the first of a form only they draw.
std::vector<std::uint32_t> drawings_to_copy(const std::vector<FormDrawing>& drawings, const std::vector<bool>& changed,
                                            const std::set<ObjectId>& drawn_outside) {
    std::set<ObjectId> shared = drawn_outside;
    for (std::uint32_t i = 0; i < drawings.size(); ++i)
        if (!changed[i]) shared.insert(drawings[i].form);
    std::set<ObjectId> kept;
    std::vector<std::uint32_t> copies;
    for (std::uint32_t i = 0; i < drawings.size(); ++i) {
        if (!changed[i]) continue;
        const ObjectId form = drawings[i].form;
        if (!shared.contains(form) && kept.insert(form).second) continue;
        copies.push_back(i);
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

// The Do operations of the list that paint resource `name`.
std::size_t paintings_of(const std::vector<ContentOp>& ops, const std::string& name) {
    return static_cast<std::size_t>(std::ranges::count_if(ops, [&](const ContentOp& op) {
        return op.operator_name == "Do" && !op.operands.empty() && op.operands[0].value.name() != nullptr &&
               *op.operands[0].value.name() == name;
    }));
}

// Points the painter of drawing `d` at the drawing's copy. The painter is the page, or the form
// its own drawing paints from now on (a copy of the one the scan read, with the same content).
// A painter that paints the name once has the name itself changed; one that paints it more often
// gets a name of its own for the copy, painted by the drawing's Do alone.
std::expected<void, PdfError> point_at_copy(PdfDocument& doc, std::uint64_t page_index, const PageDrawings& drawn,
                                            std::uint32_t d, const std::map<std::uint32_t, ObjectId>& copy_of,
                                            ContentEditSet& edits) {
    const FormDrawing& drawing = drawn.drawings[d];
    const std::uint32_t copy = copy_of.at(d).number;
    ContentOwner painter = drawing.painter;
    if (drawing.parent)
        if (const auto parent_copy = copy_of.find(*drawing.parent); parent_copy != copy_of.end())
            painter = parent_copy->second;
    const std::vector<ContentOp>& ops = drawing.painter ? drawn.scan.forms.at(*drawing.painter).ops : drawn.scan.ops;
    if (paintings_of(ops, drawing.name) == 1)
        return set_owner_xobject(doc, page_index, drawn.scan, painter, drawing.name, copy);

    VELKORA_TRY(const std::string name, add_owner_xobject(doc, page_index, drawn.scan, painter, drawing.name, copy));
    ContentEditSet located;
    VELKORA_TRY_VOID(
        locate_content_operator(drawn.scan, drawing.painter, drawing.op_index, xobject_painting(name), located));
    for (auto& [number, group] : located.groups) {
        const ObjectId stream = painter != drawing.painter ? *painter : group.stream;
        ContentEditGroup& into = edits.groups.try_emplace(stream.number, ContentEditGroup{stream, {}}).first->second;
        std::ranges::move(group.edits, std::back_inserter(into.edits));
    }
    return {};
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
                                                    const std::vector<PdfRect>& areas) {
    VELKORA_TRY(const PageDrawings drawn, extract_page_drawings(doc, page_index));
    const std::vector<FormDrawing>& drawings = drawn.drawings;
    const std::vector<bool> changed = ChangedDrawings(drawings).of(drawn.scan, areas);
    std::set<ObjectId> changed_forms;
    for (std::uint32_t i = 0; i < drawings.size(); ++i)
        if (changed[i]) changed_forms.insert(drawings[i].form);
    if (changed_forms.empty()) return false;
    const std::vector<std::uint32_t> copies = drawings_to_copy(drawings, changed,
                                                               drawn_elsewhere(doc, page_index, changed_forms));
    if (copies.empty()) return false;

    // Every copy is made from the form as the scan read it, before any painter is changed.
    std::map<std::uint32_t, ObjectId> copy_of;
    for (const std::uint32_t d : copies) {
        VELKORA_TRY(const ObjectId copy, copy_form(doc, drawings[d].form, drawn.scan.forms.at(drawings[d].form)));
        copy_of.emplace(d, copy);
    }
    ContentEditSet edits;
    for (const std::uint32_t d : copies) VELKORA_TRY_VOID(point_at_copy(doc, page_index, drawn, d, copy_of, edits));
    VELKORA_TRY_VOID(apply_content_edits(doc, std::move(edits)));
    return true;
}

}  // namespace velkora::pdf::detail
