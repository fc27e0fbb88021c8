#include "velkora-pdf/page_tree.hpp"

#include <algorithm>
#include <deque>
#include <unordered_set>

#include <fmt/format.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/limits.hpp"

namespace velkora::pdf {

namespace {

std::unexpected<PdfError> corrupt(std::string text) { return std::unexpected(PdfError::corrupt(std::move(text))); }

// The attributes a page-tree node hands down to its kids.
struct Inherited {
    std::optional<PdfRect> media_box;
    std::optional<PdfRect> crop_box;
    std::optional<std::uint16_t> rotate;
};

// A node still to visit: its value as stored in the parent (usually a reference), and what it
// inherits, as an index into the walk's table of inherited values.
struct WorkItem {
    const PdfObject* node;
    std::size_t inherited;
};

// /Rotate by the integer rule, truncated to a multiple of 90 toward zero, then taken modulo 360.
std::optional<std::uint16_t> rotation_of(const PdfObject& value) {
    const auto degrees = object_as_integer(value);
    if (!degrees) return std::nullopt;
    const std::int64_t quarter = ((*degrees / 90) % 4 + 4) % 4;
    return static_cast<std::uint16_t>(quarter * 90);
}

// Whether a node without /Kids is a page: no /Type, a /Type that is not a name, or /Page.
bool is_page_leaf(const PdfDictionary& node) {
    const PdfObject* type = node.find("Type");
    return !type || !type->name() || *type->name() == "Page";
}

// Applies a node's own MediaBox, CropBox and Rotate over what it inherited.
std::expected<void, PdfError> apply_node_attributes(const PdfDocument& doc, const PdfDictionary& node,
                                                    Inherited& current) {
    VELKORA_TRY(const auto media_box, read_inherited_box(doc, node, "MediaBox"));
    if (media_box) current.media_box = media_box;
    VELKORA_TRY(const auto crop_box, read_inherited_box(doc, node, "CropBox"));
    if (crop_box) current.crop_box = crop_box;
    VELKORA_TRY(const auto rotate, dict_get_resolved(doc, node, "Rotate"));
    if (rotate)
        if (auto degrees = rotation_of(*rotate)) current.rotate = degrees;
    return {};
}

PageEntry make_entry(ObjectId id, const Inherited& current) {
    PageEntry entry;
    entry.object_id = id;
    if (current.media_box && current.media_box->width() > 0 && current.media_box->height() > 0) {
        entry.media_box = *current.media_box;
    } else {
        entry.media_box = kDefaultMediaBox;
        entry.media_box_defaulted = true;
    }
    entry.crop_box = current.crop_box;
    entry.rotate = current.rotate.value_or(0);
    return entry;
}

bool is_reference_to(const PdfObject& value, ObjectId id) {
    const ObjectId* reference = value.reference();
    return reference && *reference == id;
}

bool array_refers_to(const PdfArray& items, ObjectId id) {
    return std::ranges::any_of(items, [id](const PdfObject& item) { return is_reference_to(item, id); });
}

// A level of the page tree with fewer nodes than this is read on the calling thread: waking the
// pool's workers costs more than reading them.
constexpr std::size_t kTreeLevelReadInline = 32;

// The references among the /Kids of node `id`, none for a leaf or a node that cannot be read.
std::vector<ObjectId> kid_references(const PdfDocument& doc, ObjectId id) {
    std::vector<ObjectId> kids;
    const auto node = load_object(doc, id.number, id.generation);
    const PdfDictionary* dict = node ? node->dictionary() : nullptr;
    if (!dict) return kids;
    const auto items = dict_get_resolved(doc, *dict, "Kids");
    if (!items || !*items || !(*items)->array()) return kids;
    for (const PdfObject& kid : *(*items)->array())
        if (const ObjectId* reference = kid.reference()) kids.push_back(*reference);
    return kids;
}

// Reads the nodes of the page tree under `root` ahead of the walk, one level after another,
// the nodes of a level side by side on the shared thread pool: the walk then finds them among
// the read objects, and a tree of many pages is parsed on every core. Whatever cannot be read is
// left to the walk, which tells of it.
void read_tree_ahead(const PdfDocument& doc, const PdfObject& root) {
    const ObjectId* top = root.reference();
    if (!top) return;
    std::vector<ObjectId> level{*top};
    std::unordered_set<ObjectId> seen{*top};
    while (!level.empty() && seen.size() <= kMaxPages) {
        std::vector<std::vector<ObjectId>> kids(level.size());
        const auto read = [&](std::size_t i) { kids[i] = kid_references(doc, level[i]); };
        if (level.size() < kTreeLevelReadInline) {
            for (std::size_t i = 0; i < level.size(); ++i) read(i);
        } else {
            tbb::this_task_arena::isolate([&] { tbb::parallel_for(std::size_t{0}, level.size(), read); });
        }
        std::vector<ObjectId> next;
        for (const std::vector<ObjectId>& list : kids)
            for (const ObjectId& kid : list)
                if (seen.insert(kid).second) next.push_back(kid);
        level = std::move(next);
    }
}

}  // namespace

std::expected<std::optional<PdfRect>, PdfError> read_inherited_box(const PdfDocument& doc, const PdfDictionary& node,
                                                                   std::string_view key) {
    VELKORA_TRY(const auto value, dict_get_resolved(doc, node, key));
    if (!value || !value->array() || value->array()->size() != 4) return std::optional<PdfRect>{};
    double a[4];
    for (std::size_t i = 0; i < 4; ++i) {
        VELKORA_TRY(const PdfObject element, resolve_object(doc, (*value->array())[i]));
        const auto number = object_as_number(element);
        if (!number) return std::optional<PdfRect>{};
        a[i] = *number;
    }
    return std::optional<PdfRect>(
        PdfRect{std::min(a[0], a[2]), std::min(a[1], a[3]), std::max(a[0], a[2]), std::max(a[1], a[3])});
}

std::expected<PdfDictionary, PdfError> catalog_dictionary(const PdfDocument& doc) {
    const PdfObject* root = doc.trailer().find("Root");
    if (!root) return corrupt("в трейлере нет /Root");
    VELKORA_TRY(PdfObject catalog, resolve_object(doc, *root));
    if (PdfDictionary* dict = catalog.dictionary()) return std::move(*dict);
    return corrupt(fmt::format("каталог документа имеет тип {}, а не словарь", object_kind_name(catalog)));
}

std::expected<std::vector<PageEntry>, PdfError> build_page_table(const PdfDocument& doc) {
    VELKORA_TRY(const PdfDictionary catalog, catalog_dictionary(doc));
    const PdfObject* root = catalog.find("Pages");
    if (!root) return corrupt("в каталоге нет /Pages");
    read_tree_ahead(doc, *root);

    // The /Kids arrays met so far (work items point into them; a deque keeps them in place)
    // and the inherited values of each inner node, shared by all its kids.
    std::deque<PdfArray> kid_arrays;
    std::vector<Inherited> inherited{Inherited{}};
    std::vector<PageEntry> pages;
    std::vector<WorkItem> stack{WorkItem{root, 0}};
    std::unordered_set<ObjectId> visited;
    while (!stack.empty()) {
        const WorkItem item = stack.back();
        stack.pop_back();
        const ObjectId* reference = item.node->reference();
        const ObjectId id = reference ? *reference : ObjectId{};
        if (reference && !visited.insert(id).second) continue;

        // A direct node is used where it stands; a reference is loaded.
        PdfObject loaded;
        if (reference) {
            VELKORA_TRY(loaded, resolve_object(doc, *item.node));
        }
        const PdfDictionary* node = (reference ? loaded : *item.node).dictionary();
        if (!node) continue;
        Inherited current = inherited[item.inherited];
        VELKORA_TRY_VOID(apply_node_attributes(doc, *node, current));
        VELKORA_TRY(auto kids, dict_get_resolved(doc, *node, "Kids"));
        if (kids) {
            if (PdfArray* items = kids->array()) {
                const PdfArray& kept = kid_arrays.emplace_back(std::move(*items));
                inherited.push_back(current);
                for (auto kid = kept.rbegin(); kid != kept.rend(); ++kid)
                    stack.push_back(WorkItem{&*kid, inherited.size() - 1});
            }
            continue;
        }
        if (!is_page_leaf(*node)) continue;
        if (pages.size() >= kMaxPages) return corrupt("слишком много страниц");
        pages.push_back(make_entry(id, current));
    }
    return pages;
}

std::expected<PageEntry, PdfError> page_entry(const PdfDocument& doc, std::uint64_t index) {
    if (index >= doc.pages.size()) return std::unexpected(PdfError::no_such_page(index, doc.pages.size()));
    return doc.pages[static_cast<std::size_t>(index)];
}

std::expected<PdfDictionary, PdfError> page_dictionary(const PdfDocument& doc, std::uint64_t index) {
    VELKORA_TRY(const PageEntry entry, page_entry(doc, index));
    VELKORA_TRY(PdfObject page, load_object(doc, entry.object_id.number, entry.object_id.generation));
    if (PdfDictionary* dict = page.dictionary()) return std::move(*dict);
    return corrupt(fmt::format("объект страницы имеет тип {}", object_kind_name(page)));
}

std::expected<PdfDictionary, PdfError> page_resources(const PdfDocument& doc, std::uint64_t index) {
    VELKORA_TRY(PdfDictionary node, page_dictionary(doc, index));
    for (int level = 0; level <= kMaxResourceAncestors; ++level) {
        VELKORA_TRY(auto resources, dict_get_resolved(doc, node, "Resources"));
        if (resources)
            if (PdfDictionary* dict = resources->dictionary()) return std::move(*dict);
        VELKORA_TRY(auto parent, dict_get_resolved(doc, node, "Parent"));
        if (!parent || !parent->dictionary()) return PdfDictionary{};
        node = std::move(*parent->dictionary());
    }
    return PdfDictionary{};
}

std::expected<std::vector<ObjectId>, PdfError> page_content_ids(const PdfDocument& doc, std::uint64_t index) {
    VELKORA_TRY(const PdfDictionary page, page_dictionary(doc, index));
    std::vector<ObjectId> ids;
    auto add_references = [&ids](const PdfArray& items) {
        for (const PdfObject& item : items)
            if (const ObjectId* reference = item.reference()) ids.push_back(*reference);
    };
    if (const PdfObject* contents = page.find("Contents")) {
        if (const PdfArray* items = contents->array()) {
            add_references(*items);
        } else if (const ObjectId* reference = contents->reference()) {
            VELKORA_TRY(const std::optional<PdfArray> loaded_items, load_array(doc, *reference));
            if (loaded_items) {
                add_references(*loaded_items);
            } else {
                ids.push_back(*reference);
            }
        }
    }
    return ids;
}

std::expected<std::vector<PageContentStream>, PdfError> page_content_streams(const PdfDocument& doc,
                                                                             std::uint64_t index) {
    VELKORA_TRY(const std::vector<ObjectId> ids, page_content_ids(doc, index));
    std::vector<PageContentStream> streams;
    for (const ObjectId id : ids) {
        VELKORA_TRY(std::optional<DecodedStream> stream, load_decoded_stream(doc, id));
        if (!stream) continue;
        if (auto refused = content_too_large(id, stream->content)) return std::unexpected(std::move(*refused));
        streams.push_back(PageContentStream{id, std::move(stream->content)});
    }
    return streams;
}

std::optional<PdfError> content_too_large(ObjectId id, const DecodedBytes& content) {
    if (!content.truncated || content.data.size() < kMaxDecodedStreamBytes) return std::nullopt;
    return PdfError::stream_decode(fmt::format("поток {} {} R после распаковки больше {} МБ", id.number, id.generation,
                                               kMaxDecodedStreamBytes >> 20));
}

std::uint64_t count_pages_using_content(const PdfDocument& doc, ObjectId id) {
    std::uint64_t count = 0;
    for (std::uint64_t index = 0; index < doc.pages.size(); ++index) {
        const auto page = page_dictionary(doc, index);
        if (!page) continue;
        const PdfObject* contents = page->find("Contents");
        if (!contents) continue;
        if (const PdfArray* items = contents->array()) {
            count += array_refers_to(*items, id);
        } else if (const ObjectId* reference = contents->reference()) {
            if (*reference == id) {
                ++count;
            } else if (const auto loaded = load_array(doc, *reference); loaded && *loaded) {
                count += array_refers_to(**loaded, id);
            }
        }
    }
    return count;
}

std::uint64_t count_pages_using_xobject(const PdfDocument& doc, ObjectId id) {
    std::uint64_t count = 0;
    for (std::uint64_t index = 0; index < doc.pages.size(); ++index) {
        const auto resources = page_resources(doc, index);
        if (!resources) continue;
        const auto xobjects = dict_get_resolved(doc, *resources, "XObject");
        if (!xobjects || !*xobjects || !(*xobjects)->dictionary()) continue;
        const PdfDictionary& dict = *(*xobjects)->dictionary();
        count += std::ranges::any_of(dict, [id](const auto& entry) { return is_reference_to(entry.value, id); });
    }
    return count;
}

}  // namespace velkora::pdf
