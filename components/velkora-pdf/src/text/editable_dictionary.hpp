#pragma once
// A resource dictionary taken out of its parent to be changed, and put back where it came from:
// into its own object when it was referenced, under its key of the parent otherwise.

#include <expected>
#include <optional>
#include <string>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object.hpp"

namespace velkora::pdf::detail {

struct EditableDictionary {
    PdfDictionary dict;
    std::optional<ObjectId> stored_in;
    bool found = false;  // the entry was a dictionary or a reference to one
};

// The dictionary an entry holds: a direct one as a copy; a referenced one as a copy of the
// object; anything else (also no entry) as a new empty dictionary that replaces the entry.
inline std::expected<EditableDictionary, PdfError> editable_entry(const PdfDocument& doc, const PdfObject* entry) {
    if (entry == nullptr) return EditableDictionary{};
    if (const PdfDictionary* direct = entry->dictionary()) return EditableDictionary{*direct, std::nullopt, true};
    if (const ObjectId* reference = entry->reference()) {
        VELKORA_TRY(PdfObject loaded, load_object(doc, reference->number, reference->generation));
        if (PdfDictionary* dict = loaded.dictionary()) return EditableDictionary{std::move(*dict), *reference, true};
    }
    return EditableDictionary{};
}

// Puts an edited dictionary back: into its object, or under `key` of `parent`.
inline void write_back(PdfDocument& doc, EditableDictionary edited, PdfDictionary& parent, std::string key) {
    if (edited.stored_in) {
        set_object(doc, edited.stored_in->number, edited.stored_in->generation,
                   PdfObject::make_dictionary(std::move(edited.dict)));
    } else {
        parent.insert(std::move(key), PdfObject::make_dictionary(std::move(edited.dict)));
    }
}

}  // namespace velkora::pdf::detail
