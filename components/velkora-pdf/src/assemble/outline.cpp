#include "velkora-pdf/outline.hpp"

#include <unordered_set>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pdf {
namespace {

// One reading of an outline: the item objects met so far and the items still allowed are shared
// by every chain of the reading, so loops and huge outlines end early.
class OutlineReading {
public:
    explicit OutlineReading(const PdfDocument& doc) : doc_(doc) {}

    // The chain of siblings that starts at `first` (an item reference), at `level`.
    std::vector<OutlineItem> read_chain(const PdfObject* first, int level) {
        std::vector<OutlineItem> items;
        if (level > kMaxOutlineLevel || !first || !first->reference()) return items;
        std::optional<ObjectId> current = *first->reference();
        while (current && budget_ > 0 && seen_.insert(*current).second) {
            --budget_;
            const auto object = load_object(doc_, current->number, current->generation);
            const PdfDictionary* dict = object ? object->dictionary() : nullptr;
            if (!dict) break;
            OutlineItem item;
            item.title = title_of(*dict);
            item.page = page_of(*dict);
            item.children = read_chain(dict->find("First"), level + 1);
            items.push_back(std::move(item));
            const PdfObject* next = dict->find("Next");
            current = next && next->reference() ? std::optional(*next->reference()) : std::nullopt;
        }
        return items;
    }

private:
    std::string title_of(const PdfDictionary& item) const {
        const auto title = dict_get_resolved(doc_, item, "Title");
        const std::string* bytes = title && *title ? (*title)->string() : nullptr;
        return bytes ? *bytes : std::string();
    }

    // /Dest alone when present, even when it leads nowhere; otherwise a /GoTo action's /D.
    std::optional<ObjectId> page_of(const PdfDictionary& item) const {
        const std::optional<PdfObject> dest = destination_value(doc_, item);
        return dest ? resolve_destination(doc_, *dest) : std::nullopt;
    }

    const PdfDocument& doc_;
    std::unordered_set<ObjectId> seen_;
    std::uint32_t budget_ = kMaxOutlineItems;
};

struct WrittenLevel {
    ObjectId first;
    ObjectId last;
    std::size_t count = 0;
};

PdfObject reference(ObjectId id) { return PdfObject::make_reference(id); }

// Writes one level of items under `parent`. The level's numbers are all taken before any item
// is built, so siblings are numbered consecutively and each item's children after them.
std::expected<WrittenLevel, PdfError> write_outline_level(PdfDocument& doc, const std::vector<OutlineItem>& items,
                                                          ObjectId parent) {
    std::vector<ObjectId> ids;
    ids.reserve(items.size());
    for (std::size_t j = 0; j < items.size(); ++j) {
        VELKORA_TRY(const std::uint32_t number, next_object_number(doc));
        ids.push_back(ObjectId{number, 0});
    }
    for (std::size_t j = 0; j < items.size(); ++j) {
        const OutlineItem& item = items[j];
        PdfDictionary dict;
        dict.insert("Title", PdfObject::make_string(item.title));
        dict.insert("Parent", reference(parent));
        if (j > 0) dict.insert("Prev", reference(ids[j - 1]));
        if (j + 1 < items.size()) dict.insert("Next", reference(ids[j + 1]));
        if (item.page) {
            dict.insert("Dest", PdfObject::make_array({reference(*item.page), PdfObject::make_name("Fit")}));
        }
        if (!item.children.empty()) {
            VELKORA_TRY(const WrittenLevel children, write_outline_level(doc, item.children, ids[j]));
            dict.insert("First", reference(children.first));
            dict.insert("Last", reference(children.last));
            // Closed: a reader shows the children only when the item is opened.
            dict.insert("Count", PdfObject::make_integer(-static_cast<std::int64_t>(children.count)));
        }
        set_object(doc, ids[j].number, ids[j].generation, PdfObject::make_dictionary(std::move(dict)));
    }
    return WrittenLevel{ids.front(), ids.back(), ids.size()};
}

}  // namespace

std::vector<OutlineItem> collect_outline(const PdfDocument& doc) {
    const auto catalog = catalog_dictionary(doc);
    if (!catalog) return {};
    const auto outlines = dict_get_resolved(doc, *catalog, "Outlines");
    const PdfDictionary* root = outlines && *outlines ? (*outlines)->dictionary() : nullptr;
    if (!root) return {};
    return OutlineReading(doc).read_chain(root->find("First"), 0);
}

std::expected<void, PdfError> write_outline(PdfDocument& doc, const std::vector<OutlineItem>& items) {
    VELKORA_TRY(const ObjectId catalog_id, catalog_object_id(doc));
    VELKORA_TRY(PdfDictionary catalog, catalog_dictionary(doc));
    if (items.empty()) {
        catalog.erase("Outlines");
    } else {
        VELKORA_TRY(const std::uint32_t root_number, next_object_number(doc));
        const ObjectId root{root_number, 0};
        VELKORA_TRY(const WrittenLevel top, write_outline_level(doc, items, root));
        PdfDictionary dict;
        dict.insert("Type", PdfObject::make_name("Outlines"));
        dict.insert("First", reference(top.first));
        dict.insert("Last", reference(top.last));
        dict.insert("Count", PdfObject::make_integer(static_cast<std::int64_t>(top.count)));
        set_object(doc, root.number, root.generation, PdfObject::make_dictionary(std::move(dict)));
        catalog.insert("Outlines", reference(root));
    }
    set_object(doc, catalog_id.number, catalog_id.generation, PdfObject::make_dictionary(std::move(catalog)));
    return {};
}

}  // namespace velkora::pdf
