/*
 * Changes the page tree of a document: order, removal, insertion of blank pages and rotation.
 * Structural edits leave a flat tree, with every listed page a direct child of the root /Pages
 * node. A page moved out from under its old parents would lose what it inherited, so those
 * attributes are first copied into the page itself. Removal and insertion push attributes down,
 * then hand a list of ids to one function that rewrites the root and rebuilds the page table;
 * reordering does its own pass and permutes the table. Tree and table must agree after each edit.
 */
#include "velkora-pdf/page_tree_edit.hpp"

#include <cmath>
#include <set>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pdf {
namespace {

constexpr std::string_view kRootNotReferenceText = "корень /Pages не ссылка";
constexpr std::string_view kRootNotDictionaryText = "корень /Pages не словарь";
constexpr std::string_view kPageWithoutObjectText = "страница без ссылки на объект";

std::unexpected<PdfError> edit_failed(std::string text) {
    return std::unexpected(PdfError::edit_failed(std::move(text)));
}

PdfObject box_array(const PdfRect& box) {
    return PdfObject::make_array({PdfObject::make_real(box.x0), PdfObject::make_real(box.y0),
                                  PdfObject::make_real(box.x1), PdfObject::make_real(box.y1)});
}

// Adds the attributes page `index` inherits and does not hold itself.
std::expected<void, PdfError> fill_inherited(const PdfDocument& doc, std::uint64_t index, PdfDictionary& page) {
    // Unchecked access: callers make sure the index is below the page count.
    const PageEntry& entry = doc.pages[index];
    if (!page.contains("Resources")) {
        VELKORA_TRY(PdfDictionary resources, page_resources(doc, index));
        page.insert("Resources", PdfObject::make_dictionary(std::move(resources)));
    }
    // A defaulted MediaBox came from no dictionary, so it is not written out as if the file had
    // stated it.
    if (!page.contains("MediaBox") && !entry.media_box_defaulted) page.insert("MediaBox", box_array(entry.media_box));
    if (!page.contains("CropBox") && entry.crop_box) page.insert("CropBox", box_array(*entry.crop_box));
    if (!page.contains("Rotate") && entry.rotate != 0) page.insert("Rotate", PdfObject::make_integer(entry.rotate));
    return {};
}

// The id of page `index`, which must be an indirect object.
std::expected<ObjectId, PdfError> page_object_id(const PdfDocument& doc, std::uint64_t index) {
    // Number 0 marks a page held directly in the tree; with no object of its own, it cannot be
    // listed by reference or stored back.
    const ObjectId id = doc.pages[index].object_id;
    if (id.number == 0) return edit_failed(std::string(kPageWithoutObjectText));
    return id;
}

void store(PdfDocument& doc, ObjectId id, PdfDictionary dict) {
    set_object(doc, id.number, id.generation, PdfObject::make_dictionary(std::move(dict)));
}

// Checks a new order against the page count before anything changes.
std::expected<void, PdfError> check_order(const std::vector<std::uint64_t>& order, std::uint64_t page_count) {
    // Equal length, indexes in range and no repeats together make the order a permutation, so no
    // page is lost or listed twice.
    if (order.size() != page_count)
        return edit_failed(fmt::format("порядок из {} страниц для документа из {}", order.size(), page_count));
    std::vector<bool> seen(page_count, false);
    for (const std::uint64_t index : order) {
        // The range test must come first, as it guards the access to `seen`. For three pages, {2,
        // 0, 2} fails at its last entry, and the message counts from one: page 3.
        if (index >= page_count || seen[index])
            return edit_failed(fmt::format("страница {} в порядке дважды или её нет", index + 1));
        seen[index] = true;
    }
    return {};
}

}  // namespace

std::expected<ObjectId, PdfError> root_pages_id(const PdfDocument& doc) {
    VELKORA_TRY(const PdfDictionary catalog, catalog_dictionary(doc));
    const PdfObject* pages = catalog.find("Pages");
    // A reference is required because the root is stored back under this id and each page's Parent
    // points to it.
    if (pages && pages->reference()) return *pages->reference();
    return std::unexpected(PdfError::corrupt(std::string(kRootNotReferenceText)));
}

std::expected<PdfDictionary, PdfError> root_pages_dictionary(const PdfDocument& doc, ObjectId root) {
    VELKORA_TRY(PdfObject node, load_object(doc, root.number, root.generation));
    if (PdfDictionary* dict = node.dictionary()) return std::move(*dict);
    return std::unexpected(PdfError::corrupt(std::string(kRootNotDictionaryText)));
}

// Builds the completed dictionary without storing it, so the document stays as it was.
std::expected<PdfDictionary, PdfError> page_with_inherited_attributes(const PdfDocument& doc, std::uint64_t index) {
    if (index >= doc.pages.size()) return std::unexpected(PdfError::no_such_page(index, doc.pages.size()));
    VELKORA_TRY(PdfDictionary page, page_dictionary(doc, index));
    VELKORA_TRY_VOID(fill_inherited(doc, index, page));
    return page;
}

// Makes each page independent of its parents and returns the ids in page order, so a position in
// the result equals the page index. It has to run before set_page_list, which drops the parents'
// attributes.
std::expected<std::vector<ObjectId>, PdfError> push_down_page_attributes(PdfDocument& doc) {
    std::vector<ObjectId> ids;
    ids.reserve(doc.pages.size());
    for (std::uint64_t index = 0; index < doc.pages.size(); ++index) {
        VELKORA_TRY(const ObjectId id, page_object_id(doc, index));
        VELKORA_TRY(PdfDictionary page, page_with_inherited_attributes(doc, index));
        store(doc, id, std::move(page));
        ids.push_back(id);
    }
    return ids;
}

// Makes `pages` the complete page list, in that order. The pages must already hold their inherited
// attributes, since intermediate nodes fall out of the tree and the root loses its own.
std::expected<void, PdfError> set_page_list(PdfDocument& doc, const std::vector<ObjectId>& pages) {
    VELKORA_TRY(const ObjectId root, root_pages_id(doc));
    VELKORA_TRY(PdfDictionary root_dict, root_pages_dictionary(doc, root));
    const PdfObject parent = PdfObject::make_reference(root);
    PdfArray kids;
    kids.reserve(pages.size());
    for (const ObjectId id : pages) {
        kids.push_back(PdfObject::make_reference(id));
        VELKORA_TRY(PdfObject page, load_object(doc, id.number, id.generation));
        PdfDictionary* dict = page.dictionary();
        if (dict == nullptr) continue;
        const PdfObject* current = dict->find("Parent");
        // A page already under the root needs no rewrite; a blank page, created with this parent,
        // takes this path.
        if (current && *current == parent) continue;
        dict->insert("Parent", parent);
        store(doc, id, std::move(*dict));
    }
    root_dict.insert("Count", PdfObject::make_integer(static_cast<std::int64_t>(pages.size())));
    root_dict.insert("Kids", PdfObject::make_array(std::move(kids)));
    // Left in place, these would reach pages that lack the key: a root Rotate of 90 would turn a
    // new blank page, which sets none.
    for (const std::string_view key : {"MediaBox", "CropBox", "Rotate", "Resources"}) root_dict.erase(key);
    store(doc, root, std::move(root_dict));
    // Rebuilt from the tree because the list may hold pages the old table does not know.
    VELKORA_TRY(std::vector<PageEntry> table, build_page_table(doc));
    doc.pages = std::move(table);
    return {};
}

std::expected<void, PdfError> set_page_rotation(PdfDocument& doc, std::uint64_t index, std::int64_t degrees) {
    if (index >= doc.pages.size()) return std::unexpected(PdfError::no_such_page(index, doc.pages.size()));
    VELKORA_TRY(const ObjectId id, page_object_id(doc, index));
    VELKORA_TRY(PdfDictionary page, page_dictionary(doc, index));
    // The two lowest bits of the quarter turns, in two's complement: -1 quarter is 3.
    const std::uint64_t quarters = static_cast<std::uint64_t>(degrees / 90) & 3U;
    const auto value = static_cast<std::uint16_t>(quarters * 90);
    // Written even when it is 0, because without the key an inherited Rotate would apply again.
    page.insert("Rotate", PdfObject::make_integer(value));
    store(doc, id, std::move(page));
    doc.pages[index].rotate = value;
    return {};
}

// Each entry of `order` is the old index of the page that takes that position: {2, 0, 1} puts the
// third page first.
std::expected<void, PdfError> reorder_page_tree(PdfDocument& doc, const std::vector<std::uint64_t>& order) {
    VELKORA_TRY_VOID(check_order(order, doc.pages.size()));
    VELKORA_TRY(const ObjectId root, root_pages_id(doc));
    VELKORA_TRY(PdfDictionary root_dict, root_pages_dictionary(doc, root));

    PdfArray kids;
    std::vector<PageEntry> table;
    kids.reserve(order.size());
    table.reserve(order.size());
    for (const std::uint64_t index : order) {
        VELKORA_TRY(const ObjectId id, page_object_id(doc, index));
        VELKORA_TRY(PdfDictionary page, page_dictionary(doc, index));
        page.insert("Parent", PdfObject::make_reference(root));
        // Done before the page is stored, while the document still holds it under its old parent.
        VELKORA_TRY_VOID(fill_inherited(doc, index, page));
        store(doc, id, std::move(page));
        kids.push_back(PdfObject::make_reference(id));
        table.push_back(doc.pages[index]);
    }
    root_dict.insert("Kids", PdfObject::make_array(std::move(kids)));
    root_dict.insert("Count", PdfObject::make_integer(static_cast<std::int64_t>(order.size())));
    store(doc, root, std::move(root_dict));
    // Swapped in only after the loop, because the indexes in `order` refer to the old table.
    doc.pages = std::move(table);
    return {};
}

std::expected<void, PdfError> remove_pages(PdfDocument& doc, const std::vector<std::uint64_t>& pages) {
    // The set merges repeats and the test below skips indexes past the end: {1, 1, 9} on three
    // pages dooms only page 1, and the pages at 0 and 2 stay.
    std::set<std::uint64_t> doomed;
    for (const std::uint64_t index : pages)
        if (index < doc.pages.size()) doomed.insert(index);
    // Refused before anything is stored. A document without pages also ends here, as both sizes
    // are 0.
    if (doomed.size() == doc.pages.size()) return edit_failed("нельзя удалить все страницы");
    VELKORA_TRY(const std::vector<ObjectId> ids, push_down_page_attributes(doc));
    std::vector<ObjectId> kept;
    kept.reserve(ids.size() - doomed.size());
    for (std::size_t position = 0; position < ids.size(); ++position)
        if (!doomed.contains(position)) kept.push_back(ids[position]);
    return set_page_list(doc, kept);
}

// Stores the page and its empty content stream but does not list the page in the parent's Kids;
// the caller has to do that.
std::expected<ObjectId, PdfError> store_blank_page(PdfDocument& doc, ObjectId parent, double width, double height) {
    VELKORA_TRY(const std::uint32_t content_number, next_object_number(doc));
    set_object(doc, content_number, 0, PdfObject::make_stream(PdfStream{}));
    // Asked for only after the content stream is stored, so that the stream's number is already in
    // use by then.
    VELKORA_TRY(const std::uint32_t page_number, next_object_number(doc));
    const ObjectId page_id{page_number, 0};

    PdfDictionary page;
    page.insert("Type", PdfObject::make_name("Page"));
    page.insert("Parent", PdfObject::make_reference(parent));
    page.insert("MediaBox", box_array(blank_page_box(width, height)));
    page.insert("Resources", PdfObject::make_dictionary({}));
    page.insert("Contents", PdfObject::make_reference(ObjectId{content_number, 0}));
    store(doc, page_id, std::move(page));
    return page_id;
}

PdfRect blank_page_box(double width, double height) {
    // NaN needs its own test because std::max would return it: comparisons with NaN are false, so
    // the first argument wins. Zero and negative sides become 1, while 612 stays 612.
    const auto side = [](double value) { return std::isnan(value) ? 1.0 : std::max(value, 1.0); };
    return PdfRect{0.0, 0.0, side(width), side(height)};
}

// Inserts before the page now at `at`; a larger value appends, so 10 in a three-page document
// becomes position 3.
std::expected<ObjectId, PdfError> add_blank_page(PdfDocument& doc, std::uint64_t at, double width, double height) {
    VELKORA_TRY(const ObjectId root, root_pages_id(doc));
    VELKORA_TRY(const ObjectId page_id, store_blank_page(doc, root, width, height));
    // The new page is not in the page table yet, so these are the ids of the existing pages only.
    VELKORA_TRY(std::vector<ObjectId> ids, push_down_page_attributes(doc));
    const std::size_t position = static_cast<std::size_t>(std::min<std::uint64_t>(at, ids.size()));
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(position), page_id);
    VELKORA_TRY_VOID(set_page_list(doc, ids));
    return page_id;
}

}  // namespace velkora::pdf
