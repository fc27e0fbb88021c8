#include <unordered_set>

#include "velkora-pdf/outline.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pdf {
namespace {

// One lookup in a name tree. Each node is searched once, however many /Kids lead to it, so a
// tree whose nodes list the same kid repeatedly costs no more than its node count.
class NameTreeSearch {
public:
    NameTreeSearch(const PdfDocument& doc, std::string_view key) : doc_(doc), key_(key) {}

    std::optional<PdfObject> find(const PdfObject& node, int depth) {
        if (depth > kMaxNameTreeDepth) return std::nullopt;
        if (const ObjectId* id = node.reference(); id && !seen_.insert(*id).second) return std::nullopt;
        const auto resolved = resolve_object(doc_, node);
        const PdfDictionary* dict = resolved ? resolved->dictionary() : nullptr;
        if (!dict) return std::nullopt;
        if (const PdfObject* names = dict->find("Names")) {
            const auto pairs = resolve_object(doc_, *names);
            if (!pairs) return std::nullopt;
            if (auto value = find_in_pairs(*pairs)) return value;
        }
        const PdfObject* kids_entry = dict->find("Kids");
        if (!kids_entry) return std::nullopt;
        const auto kids = resolve_object(doc_, *kids_entry);
        if (!kids || !kids->array()) return std::nullopt;
        for (const PdfObject& kid : *kids->array()) {
            if (auto value = find(kid, depth + 1)) return value;
        }
        return std::nullopt;
    }

private:
    // The value of the first (key, value) pair whose key is a string of exactly the key's bytes;
    // a last key without a value is passed over.
    std::optional<PdfObject> find_in_pairs(const PdfObject& names) const {
        const PdfArray* pairs = names.array();
        if (!pairs) return std::nullopt;
        for (std::size_t i = 0; i + 1 < pairs->size(); i += 2) {
            const std::string* key = (*pairs)[i].string();
            if (key && *key == key_) return (*pairs)[i + 1];
        }
        return std::nullopt;
    }

    const PdfDocument& doc_;
    std::string_view key_;
    std::unordered_set<ObjectId> seen_;
};

// The value a named destination stands for: a string in the catalog's /Names /Dests tree, a name
// in the catalog's old /Dests dictionary.
std::optional<PdfObject> named_destination(const PdfDocument& doc, const PdfObject& name) {
    const auto catalog = catalog_dictionary(doc);
    if (!catalog) return std::nullopt;
    if (const std::string* key = name.string()) {
        const auto names = dict_get_resolved(doc, *catalog, "Names");
        const PdfDictionary* names_dict = names && *names ? (*names)->dictionary() : nullptr;
        const PdfObject* tree = names_dict ? names_dict->find("Dests") : nullptr;
        if (!tree) return std::nullopt;
        return find_in_name_tree(doc, *tree, *key);
    }
    const auto dests = dict_get_resolved(doc, *catalog, "Dests");
    const PdfDictionary* dests_dict = dests && *dests ? (*dests)->dictionary() : nullptr;
    const PdfObject* value = dests_dict ? dests_dict->find(*name.name()) : nullptr;
    if (!value) return std::nullopt;
    return *value;
}

// The page of an explicit destination: its first element, a page reference or a zero-based page
// index.
std::optional<ObjectId> explicit_destination_page(const PdfDocument& doc, const PdfArray& dest) {
    if (dest.empty()) return std::nullopt;
    if (const ObjectId* page = dest.front().reference()) return *page;
    const std::int64_t* index = dest.front().integer();
    if (!index || *index < 0) return std::nullopt;
    const auto entry = page_entry(doc, static_cast<std::uint64_t>(*index));
    // A page held directly in its parent's /Kids has no object to point at.
    if (!entry || entry->object_id.number == 0) return std::nullopt;
    return entry->object_id;
}

}  // namespace

std::expected<ObjectId, PdfError> catalog_object_id(const PdfDocument& doc) {
    const PdfObject* root = doc.trailer().find("Root");
    if (root && root->reference()) return *root->reference();
    return std::unexpected(PdfError::corrupt("каталог не ссылка"));
}

std::optional<ObjectId> resolve_destination(const PdfDocument& doc, const PdfObject& value) {
    PdfObject current = value;
    // Step 0 looks at the value itself; each later step follows one name or /D entry.
    for (int step = 0; step <= kMaxDestinationSteps; ++step) {
        auto resolved = resolve_object(doc, current);
        if (!resolved) return std::nullopt;
        std::optional<PdfObject> next;
        switch (resolved->kind()) {
            case ObjectKind::Array: return explicit_destination_page(doc, *resolved->array());
            case ObjectKind::String:
            case ObjectKind::Name: next = named_destination(doc, *resolved); break;
            case ObjectKind::Dictionary:
                if (const PdfObject* d = resolved->dictionary()->find("D")) next = *d;
                break;
            default: break;
        }
        if (!next) return std::nullopt;
        current = std::move(*next);
    }
    return std::nullopt;
}

std::optional<PdfObject> destination_value(const PdfDocument& doc, const PdfDictionary& item) {
    if (const PdfObject* dest = item.find("Dest")) return *dest;
    const auto action = dict_get_resolved(doc, item, "A");
    const PdfDictionary* dict = action && *action ? (*action)->dictionary() : nullptr;
    const PdfObject* type = dict ? dict->find("S") : nullptr;
    if (!type || !type->is_name("GoTo")) return std::nullopt;
    if (const PdfObject* target = dict->find("D")) return *target;
    return std::nullopt;
}

std::optional<PdfObject> find_in_name_tree(const PdfDocument& doc, const PdfObject& node, std::string_view key,
                                           int depth) {
    return NameTreeSearch(doc, key).find(node, depth);
}

}  // namespace velkora::pdf
