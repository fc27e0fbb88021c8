/*
 * Copies objects from one document into another under new numbers, following references as it
 * goes. Meeting a reference reserves a target number and queues the object; its content is copied
 * later, when copy_object_graph drains the queue. So copy_object_graph must run after the last
 * copy_value, or reserved numbers stay without their objects. The maps in the copier are shared by
 * all calls, so an object reached by several paths is copied once.
 */
#include "velkora-pdf/copier.hpp"

namespace velkora::pdf {

namespace {

// Following a link such as /Parent into the page tree would pull in other pages and all they use,
// so these objects are never copied through a reference.
bool is_page_or_page_tree_node(const PdfObject& object) {
    const PdfDictionary* dict = object.dictionary();
    if (!dict) return false;
    const PdfObject* type = dict_get(*dict, "Type");
    return type && (type->is_name("Page") || type->is_name("Pages"));
}

PdfObject copy_reference(ObjectCopier& copier, ObjectId source_id) {
    // Presets come before the page test below, which lets a reference to a page survive when the
    // caller has already given that page a target.
    if (const auto preset = copier.preset.find(source_id); preset != copier.preset.end()) {
        return PdfObject::make_reference(preset->second);
    }
    if (const auto copied = copier.copied.find(source_id); copied != copier.copied.end()) {
        return PdfObject::make_reference(copied->second);
    }
    // Loaded only to look at it: copy_object_graph loads it again (from the source's cache).
    const auto object = load_object(copier.source, source_id.number, source_id.generation);
    if (!object || object->is_null() || is_page_or_page_tree_node(*object)) return PdfObject();
    const auto number = next_object_number(copier.target);
    if (!number) return PdfObject();
    const ObjectId target_id{*number, 0};
    // Recorded before the content is copied, so a cycle A → B → A finds A's number instead of
    // queueing it again.
    copier.copied.emplace(source_id, target_id);
    copier.pending.emplace_back(source_id, target_id);
    return PdfObject::make_reference(target_id);
}

PdfObject copy_widget(ObjectCopier& copier, const PdfDictionary& widget) {
    PdfDictionary copy = copy_dictionary(copier, widget);
    // A /P that lost its page would be left as null; a widget goes without one instead.
    if (const PdfObject* page = dict_get(copy, "P"); page && !page->reference()) {
        copy.erase("P");
    }
    return PdfObject::make_dictionary(std::move(copy));
}

}  // namespace

// Recursion goes only through directly nested values; a reference ends it by queueing, so long
// chains of objects do not deepen the stack.
PdfObject copy_value(ObjectCopier& copier, const PdfObject& value) {
    if (const ObjectId* id = value.reference()) return copy_reference(copier, *id);
    if (const PdfArray* items = value.array()) {
        PdfArray copy;
        copy.reserve(items->size());
        for (const PdfObject& item : *items) copy.push_back(copy_value(copier, item));
        return PdfObject::make_array(std::move(copy));
    }
    if (const PdfDictionary* dict = value.dictionary()) {
        return PdfObject::make_dictionary(copy_dictionary(copier, *dict));
    }
    if (const PdfStream* stream = value.stream()) {
        // The data is taken over without decoding, to match the filter entries copied with the
        // dictionary.
        return PdfObject::make_stream(PdfStream{copy_dictionary(copier, stream->dict), stream->data});
    }
    return value;
}

PdfDictionary copy_dictionary(ObjectCopier& copier, const PdfDictionary& dict) {
    PdfDictionary copy;
    for (const auto& entry : dict) copy.insert(entry.key(), copy_value(copier, entry.value));
    return copy;
}

void copy_object_graph(ObjectCopier& copier) {
    while (!copier.pending.empty()) {
        // The pair is taken by value and popped first, because copying the object may push onto
        // this same vector.
        const auto [source_id, target_id] = copier.pending.back();
        copier.pending.pop_back();
        const PdfObject object =
            load_object(copier.source, source_id.number, source_id.generation).value_or(PdfObject());
        const PdfDictionary* dict = object.dictionary();
        const PdfObject* subtype = dict ? dict_get(*dict, "Subtype") : nullptr;
        PdfObject copy = subtype && subtype->is_name("Widget") ? copy_widget(copier, *dict)
                                                               : copy_value(copier, object);
        set_object(copier.target, target_id.number, target_id.generation, std::move(copy));
    }
}

}  // namespace velkora::pdf
