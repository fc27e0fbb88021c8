/*
 * Brings the interactive form fields of copied pages into the destination document's form. Each
 * copied widget is traced to its topmost field in the source, which the copier's map turns into a
 * destination id, so the widgets must be copied first. The source form's default resources and
 * appearance flag go through the same copier type. Joining then works on one form dictionary in
 * memory: it lists the fields under distinct names, adds the defaults, and stores the form last.
 */
#include "assemble/form_import.hpp"

#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/outline.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pdf {
namespace {

constexpr int kMaxNameSuffix = 999;

// A failed load and an object that is no dictionary both give nullopt, so callers treat a broken
// object like a missing one.
std::optional<PdfDictionary> load_dictionary(const PdfDocument& doc, ObjectId id) {
    auto object = load_object(doc, id.number, id.generation);
    if (!object || !object->dictionary()) return std::nullopt;
    return std::move(*object->dictionary());
}

// The field a widget belongs to at the top: up the /Parent chain, at most kMaxFieldParentSteps.
ObjectId top_of_parent_chain(const PdfDocument& source, ObjectId widget) {
    ObjectId current = widget;
    // The bound also ends a chain that loops back on itself; the object reached at that point is
    // then returned.
    for (int step = 0; step < kMaxFieldParentSteps; ++step) {
        const auto dict = load_dictionary(source, current);
        const PdfObject* parent = dict ? dict->find("Parent") : nullptr;
        if (!parent || !parent->reference()) break;
        current = *parent->reference();
    }
    return current;
}

// Tested on the top of a chain: an annotation with neither key belongs to no field, and an
// unreadable object counts as none.
bool is_form_field(const PdfDocument& doc, ObjectId id) {
    const auto dict = load_dictionary(doc, id);
    return dict && (dict->contains("T") || dict->contains("FT"));
}

// The first of name_2 … name_999 that is not taken, the suffix in UTF-16BE when the name is;
// the name itself when all are taken.
std::string unique_field_name(const std::string& name, const std::unordered_set<std::string>& taken) {
    // The bytes FE FF at the start mark a PDF text string as UTF-16BE.
    const bool utf16 = name.size() >= 2 && name[0] == '\xFE' && name[1] == '\xFF';
    // With "Name" and "Name_2" taken, n = 2 is refused and n = 3 gives "Name_3".
    for (int n = 2; n <= kMaxNameSuffix; ++n) {
        const std::string suffix = fmt::format("_{}", n);
        std::string candidate = name;
        for (const char c : suffix) {
            // Each suffix character is ASCII, so its high byte is zero: "_2" becomes 00 5F 00 32.
            if (utf16) candidate.push_back('\0');
            candidate.push_back(c);
        }
        if (!taken.contains(candidate)) return candidate;
    }
    return name;
}

// The /T of a field as a string's bytes; none when it has no string /T.
std::expected<std::optional<std::string>, PdfError> field_name(const PdfDocument& doc, const PdfDictionary& field) {
    VELKORA_TRY(const std::optional<PdfObject> title, dict_get_resolved(doc, field, "T"));
    if (!title || !title->string()) return std::optional<std::string>();
    return std::optional<std::string>(*title->string());
}

// The destination's form: a direct one is taken over (and stored anew), one held by reference
// is loaded and stored back under its number.
struct DestinationForm {
    PdfDictionary dict;
    std::optional<ObjectId> id;
};

std::expected<DestinationForm, PdfError> destination_form(const PdfDocument& doc, const PdfDictionary& catalog) {
    DestinationForm form;
    const PdfObject* entry = catalog.find("AcroForm");
    // An empty dictionary without an id tells the caller to store a new form and link it from the
    // catalog.
    if (!entry) return form;
    if (const PdfDictionary* direct = entry->dictionary()) {
        form.dict = *direct;
    } else if (const ObjectId* id = entry->reference()) {
        form.id = *id;
        VELKORA_TRY(PdfObject loaded, load_object(doc, id->number, id->generation));
        // If the referenced object is no dictionary, the form starts empty but keeps the id, so it
        // is stored over that object.
        if (PdfDictionary* dict = loaded.dictionary()) form.dict = std::move(*dict);
    }
    return form;
}

// Appends `fields` to the form's field list; an imported field whose name is taken is renamed
// and stored. The destination's own fields keep their names.
std::expected<void, PdfError> list_fields(PdfDocument& doc, PdfDictionary& form, const std::vector<ObjectId>& fields) {
    VELKORA_TRY(const std::optional<PdfObject> old_fields, dict_get_resolved(doc, form, "Fields"));
    PdfArray list = old_fields && old_fields->array() ? *old_fields->array() : PdfArray{};
    std::unordered_set<std::string> taken;
    for (const PdfObject& field : list) {
        const auto resolved = resolve_object(doc, field);
        // An entry that cannot be read adds no name to the set but stays in the list.
        if (!resolved || !resolved->dictionary()) continue;
        const auto name = field_name(doc, *resolved->dictionary());
        if (name && *name) taken.insert(**name);
    }
    for (const ObjectId id : fields) {
        VELKORA_TRY(PdfObject field, load_object(doc, id.number, id.generation));
        if (PdfDictionary* dict = field.dictionary()) {
            VELKORA_TRY(const std::optional<std::string> name, field_name(doc, *dict));
            // The insert both tests and records the name, so imported fields are also checked
            // against each other. If the destination has "Name" and two imports bring it too, they
            // become "Name_2" and "Name_3". Names are compared as bytes.
            if (name && !taken.insert(*name).second) {
                std::string renamed = unique_field_name(*name, taken);
                dict->insert("T", PdfObject::make_string(renamed));
                set_object(doc, id.number, id.generation, std::move(field));
                taken.insert(std::move(renamed));
            }
        }
        // Fields without a name are listed as well; only the renaming depends on /T.
        list.push_back(PdfObject::make_reference(id));
    }
    // The list goes back as a direct array, even if the form held it by reference before.
    form.insert("Fields", PdfObject::make_array(std::move(list)));
    return {};
}

// Adds the source's default resources the destination lacks: whole categories it does not have,
// and names missing from a category both have. What the destination has stays.
std::expected<void, PdfError> merge_default_resources(const PdfDocument& doc, PdfDictionary& form,
                                                      const PdfDictionary& source_resources) {
    VELKORA_TRY(const std::optional<PdfObject> own, dict_get_resolved(doc, form, "DR"));
    PdfDictionary merged = own && own->dictionary() ? *own->dictionary() : PdfDictionary{};
    for (const auto& category : source_resources) {
        PdfObject source_value = category.value;
        if (const ObjectId* id = source_value.reference()) {
            // Loaded from the destination, because copying has already turned the source's
            // references into destination ids.
            VELKORA_TRY(source_value, load_object(doc, id->number, id->generation));
        }
        VELKORA_TRY(const std::optional<PdfObject> existing, dict_get_resolved(doc, merged, category.key()));
        if (!existing) {
            // The value goes in as it stood, so a category held by reference stays a reference
            // instead of being expanded.
            merged.insert(category.key(), category.value);
            continue;
        }
        // Categories that are not dictionaries, such as a /ProcSet array, cannot be merged by
        // name; the destination's value stays.
        if (!source_value.dictionary() || !existing->dictionary()) continue;
        // Works on a copy, so a category the destination holds by reference is not changed for
        // others that use the same object.
        PdfDictionary names = *existing->dictionary();
        for (const auto& name : *source_value.dictionary()) {
            // If both sides have a font /Helv, the destination's stays, since its own fields rely
            // on it; a /ZaDb only the source has is added.
            if (!names.contains(name.key())) names.insert(name.key(), name.value);
        }
        merged.insert(category.key(), PdfObject::make_dictionary(std::move(names)));
    }
    form.insert("DR", PdfObject::make_dictionary(std::move(merged)));
    return {};
}

}  // namespace

std::vector<ObjectId> copied_top_level_fields(const ObjectCopier& copier, const std::vector<ObjectId>& widgets) {
    std::vector<ObjectId> fields;
    std::unordered_set<ObjectId> met;
    for (const ObjectId widget : widgets) {
        const ObjectId top = top_of_parent_chain(copier.source, widget);
        // Several widgets can share one top field, as the buttons of a radio group do; only the
        // first of them adds it.
        if (!is_form_field(copier.source, top) || !met.insert(top).second) continue;
        if (const auto copied = copier.copied.find(top); copied != copier.copied.end()) {
            fields.push_back(copied->second);
        }
    }
    return fields;
}

// A source whose catalog or form is missing or unreadable yields empty defaults rather than an
// error, so the import can go on without them.
SourceFormDefaults copy_source_form_defaults(ObjectCopier& copier) {
    SourceFormDefaults defaults;
    const auto catalog = catalog_dictionary(copier.source);
    if (!catalog) return defaults;
    const auto form = dict_get_resolved(copier.source, *catalog, "AcroForm");
    const PdfDictionary* dict = form && *form ? (*form)->dictionary() : nullptr;
    if (!dict) return defaults;
    if (const PdfObject* resources = dict->find("DR")) defaults.resources = copy_value(copier, *resources);
    // The entry is not resolved, so a flag held by reference counts as false.
    const PdfObject* need = dict->find("NeedAppearances");
    defaults.need_appearances = need && need->boolean() && *need->boolean();
    return defaults;
}

std::expected<void, PdfError> join_destination_form(PdfDocument& destination, const std::vector<ObjectId>& fields,
                                                    const SourceFormDefaults& defaults) {
    VELKORA_TRY(const ObjectId catalog_id, catalog_object_id(destination));
    VELKORA_TRY(PdfDictionary catalog, catalog_dictionary(destination));
    VELKORA_TRY(DestinationForm form, destination_form(destination, catalog));
    VELKORA_TRY_VOID(list_fields(destination, form.dict, fields));
    // The flag is only ever raised: a source without it leaves the destination's own value as it
    // is.
    if (defaults.need_appearances) form.dict.insert("NeedAppearances", PdfObject::make_boolean(true));
    // A /DR the source held by reference takes no part.
    if (const PdfDictionary* resources = defaults.resources.dictionary()) {
        VELKORA_TRY_VOID(merge_default_resources(destination, form.dict, *resources));
    }
    // The catalog already refers to this number, so it needs no change.
    if (form.id) {
        set_object(destination, form.id->number, form.id->generation, PdfObject::make_dictionary(std::move(form.dict)));
        return {};
    }
    VELKORA_TRY(const std::uint32_t number, next_object_number(destination));
    set_object(destination, number, 0, PdfObject::make_dictionary(std::move(form.dict)));
    // A form that was direct in the catalog becomes an object of its own here, and the reference
    // takes its place. This branch also runs when `fields` is empty, leaving a form with an empty
    // list.
    catalog.insert("AcroForm", PdfObject::make_reference(ObjectId{number, 0}));
    set_object(destination, catalog_id.number, catalog_id.generation, PdfObject::make_dictionary(std::move(catalog)));
    return {};
}

}  // namespace velkora::pdf
