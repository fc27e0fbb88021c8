#include "released_resources.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/content.hpp"
#include "velkora-pdf/limits.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pdf::detail {
namespace {

using Names = std::set<std::string, std::less<>>;

// The /XObject dictionary of `resources`, resolved; empty when there is none.
std::expected<PdfDictionary, PdfError> xobjects_of(const PdfDocument& doc, const PdfDictionary& resources) {
    VELKORA_TRY(auto xobjects, dict_get_resolved(doc, resources, "XObject"));
    if (!xobjects || !xobjects->dictionary()) return PdfDictionary{};
    return std::move(*xobjects->dictionary());
}

std::vector<ObjectId> referenced_ids(const PdfDictionary& xobjects) {
    std::vector<ObjectId> ids;
    for (const auto& entry : xobjects)
        if (const ObjectId* id = entry.value.reference()) ids.push_back(*id);
    return ids;
}

bool names_one_of(const PdfObject& value, const std::vector<ObjectId>& ids) {
    const ObjectId* id = value.reference();
    return id && std::ranges::find(ids, *id) != ids.end();
}

bool names_any(const PdfDictionary& xobjects, const std::vector<ObjectId>& ids) {
    return std::ranges::any_of(xobjects, [&](const auto& entry) { return names_one_of(entry.value, ids); });
}

// The /XObject names the page's content paints with Do; none when the content cannot be read or a
// painted form has no resources of its own, so that it may paint any name of the page's.
std::optional<Names> painted_names(const PdfDocument& doc, std::uint64_t page, const PdfDictionary& xobjects) {
    auto streams = page_content_streams(doc, page);
    if (!streams) return std::nullopt;
    Names names;
    for (const PageContentStream& stream : *streams) {
        if (stream.content.truncated) return std::nullopt;
        // Read as they come, none kept: a page may draw hundreds of megabytes of operations.
        for_each_content_op(stream.content.data, [&](const ContentOp& op) {
            if (op.operator_name == "Do" && !op.operands.empty() && op.operands[0].value.name())
                names.insert(*op.operands[0].value.name());
            return true;
        });
    }
    for (const std::string& name : names) {
        const PdfObject* entry = xobjects.find(name);
        if (!entry) continue;
        auto painted = resolve_object(doc, *entry);
        if (!painted) return std::nullopt;
        const PdfStream* form = painted->stream();
        if (form && dict_get(form->dict, "Subtype") && dict_get(form->dict, "Subtype")->is_name("Form") &&
            !form->dict.find("Resources"))
            return std::nullopt;
    }
    return names;
}

// The page-tree node the page takes its resources from (the nearest ancestor with /Resources, as
// far as page_resources searches) when that node names one of `ids`; none for a page with
// resources of its own unless `past_own` looks above them.
std::expected<std::optional<ObjectId>, PdfError> naming_ancestor(const PdfDocument& doc, std::uint64_t page,
                                                                 const std::vector<ObjectId>& ids, bool past_own) {
    VELKORA_TRY(PdfDictionary node, page_dictionary(doc, page));
    if (node.find("Resources") && !past_own) return std::nullopt;
    for (int level = 0; level < kMaxResourceAncestors; ++level) {
        const PdfObject* parent = node.find("Parent");
        if (!parent || !parent->reference()) break;
        // A copy: the node it was read from is replaced by the parent below.
        const ObjectId parent_id = *parent->reference();
        VELKORA_TRY(PdfObject loaded, load_object(doc, parent_id.number, parent_id.generation));
        if (!loaded.dictionary()) break;
        node = std::move(*loaded.dictionary());
        VELKORA_TRY(auto resources, dict_get_resolved(doc, node, "Resources"));
        if (!resources || !resources->dictionary()) continue;
        VELKORA_TRY(const PdfDictionary xobjects, xobjects_of(doc, *resources->dictionary()));
        if (names_any(xobjects, ids)) return parent_id;
        break;
    }
    return std::nullopt;
}

// Gives page `page` resources of its own: its present ones, with the names of `ids` it does not
// paint left out. Pages that keep every name and already hold their resources stay as they are.
std::expected<void, PdfError> own_resources_without(PdfDocument& doc, std::uint64_t page,
                                                    const std::vector<ObjectId>& ids, bool inherited) {
    VELKORA_TRY(PdfDictionary resources, page_resources(doc, page));
    VELKORA_TRY(PdfDictionary xobjects, xobjects_of(doc, resources));
    if (!names_any(xobjects, ids) && !inherited) return {};
    const std::optional<Names> painted = painted_names(doc, page, xobjects);
    PdfDictionary kept;
    for (auto& entry : xobjects)
        if (!painted || painted->contains(entry.key()) || !names_one_of(entry.value, ids))
            kept.insert(entry.key(), std::move(entry.value));
    if (kept.size() == xobjects.size() && !inherited) return {};
    resources.insert("XObject", PdfObject::make_dictionary(std::move(kept)));
    VELKORA_TRY(const PageEntry entry, page_entry(doc, page));
    VELKORA_TRY(PdfDictionary dict, page_dictionary(doc, page));
    dict.insert("Resources", PdfObject::make_dictionary(std::move(resources)));
    set_object(doc, entry.object_id.number, entry.object_id.generation, PdfObject::make_dictionary(std::move(dict)));
    return {};
}

}  // namespace

std::expected<void, PdfError> release_shared_xobjects(PdfDocument& doc, std::uint64_t page_index,
                                                      const std::vector<ObjectId>& ids) {
    if (ids.empty()) return {};
    std::vector<ObjectId> nodes;
    for (std::uint64_t page = 0; page < doc.pages.size(); ++page) {
        VELKORA_TRY(const std::optional<ObjectId> above, naming_ancestor(doc, page, ids, page == page_index));
        if (above) nodes.push_back(*above);
        if (page != page_index) VELKORA_TRY_VOID(own_resources_without(doc, page, ids, above.has_value()));
    }
    std::ranges::sort(nodes);
    const auto repeated = std::ranges::unique(nodes);
    nodes.erase(repeated.begin(), repeated.end());
    for (const ObjectId node : nodes) {
        VELKORA_TRY(PdfObject loaded, load_object(doc, node.number, node.generation));
        if (PdfDictionary* dict = loaded.dictionary()) {
            dict->erase("Resources");
            set_object(doc, node.number, node.generation, std::move(loaded));
        }
    }
    return {};
}

std::expected<std::vector<ObjectId>, PdfError> page_xobject_ids(const PdfDocument& doc, std::uint64_t page_index) {
    VELKORA_TRY(const PdfDictionary resources, page_resources(doc, page_index));
    VELKORA_TRY(const PdfDictionary xobjects, xobjects_of(doc, resources));
    return referenced_ids(xobjects);
}

}  // namespace velkora::pdf::detail
