// The annotation step of a redaction: annotations over the areas leave the page, and what they
// held (field values, appearances, comments) leaves the objects that stay reachable.

#include <array>
#include <cmath>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/redaction.hpp"

#include "assemble/page_store.hpp"
#include "assemble/redaction_geometry.hpp"

namespace velkora::pdf {
namespace {

// Levels of a field chain visited: the widget and up to 15 ancestors.
constexpr int kMaxFieldLevels = 16;

constexpr std::array<std::string_view, 3> kFieldValueKeys = {"V", "RV", "DV"};
constexpr std::array<std::string_view, 3> kMarkupTextKeys = {"Contents", "RC", "AP"};

// The rectangle of /Rect with its corners in any order; none without four readable numbers.
std::optional<Box> annotation_box(const PdfDocument& doc, const PdfObject& rect) {
    const PdfArray* items = rect.array();
    if (items == nullptr || items->size() != 4) return std::nullopt;
    std::vector<double> numbers;
    for (const PdfObject& item : *items) {
        auto value = resolve_object(doc, item);
        if (!value) continue;
        if (const auto number = object_as_number(*value)) numbers.push_back(*number);
    }
    if (numbers.size() < 4) return std::nullopt;
    return Box{std::fmin(numbers[0], numbers[2]), std::fmin(numbers[1], numbers[3]), std::fmax(numbers[0], numbers[2]),
               std::fmax(numbers[1], numbers[3])};
}

template <std::size_t N>
bool erase_keys(PdfDictionary& dict, const std::array<std::string_view, N>& keys) {
    bool erased = false;
    for (std::string_view key : keys) erased = dict.erase(key).has_value() || erased;
    return erased;
}

// A removed annotation that is not a widget keeps no comment or appearance where a popup, a
// reply or the structure tree can still reach it.
void strip_markup(PdfDocument& doc, const PdfObject& entry, PdfDictionary annotation) {
    const ObjectId* id = entry.reference();
    if (id != nullptr && erase_keys(annotation, kMarkupTextKeys))
        set_object(doc, id->number, id->generation, PdfObject::make_dictionary(std::move(annotation)));
}

// Whether the annotation's rectangle overlaps an area; false without a usable /Rect.
std::expected<bool, PdfError> lies_over(const PdfDocument& doc, const PdfDictionary& annotation,
                                        const std::vector<PdfRect>& areas) {
    const PdfObject* rect = annotation.find("Rect");
    if (rect == nullptr) return false;
    VELKORA_TRY(const PdfObject resolved, resolve_object(doc, *rect));
    const auto box = annotation_box(doc, resolved);
    return box && detail::overlaps_any(*box, areas);
}

}  // namespace

std::expected<void, PdfError> clear_widget_field_values(PdfDocument& doc, const PdfObject& entry,
                                                        const PdfDictionary& annotation) {
    std::optional<ObjectId> id;
    if (const ObjectId* reference = entry.reference()) id = *reference;
    PdfDictionary level = annotation;
    for (int depth = 0; depth < kMaxFieldLevels; ++depth) {
        // The widget's own appearance goes whether or not it holds the value: the field's /Kids
        // still reach it.
        bool changed = depth == 0 && level.erase("AP").has_value();
        if (erase_keys(level, kFieldValueKeys)) {
            level.erase("AP");
            changed = true;
        }
        if (changed && id) set_object(doc, id->number, id->generation, PdfObject::make_dictionary(level));

        const PdfObject* parent = level.find("Parent");
        if (parent == nullptr || parent->reference() == nullptr) break;
        const ObjectId parent_id = *parent->reference();
        VELKORA_TRY(PdfObject loaded, load_object(doc, parent_id.number, parent_id.generation));
        if (loaded.dictionary() == nullptr) break;
        level = std::move(*loaded.dictionary());
        id = parent_id;
    }
    return {};
}

std::expected<void, PdfError> remove_annotations_in_areas(PdfDocument& doc, std::uint64_t page_index,
                                                          const std::vector<PdfRect>& areas) {
    VELKORA_TRY(PdfDictionary page, page_dictionary(doc, page_index));
    const PdfObject* annots = page.find("Annots");
    if (annots == nullptr) return {};
    VELKORA_TRY(const PdfObject list, resolve_object(doc, *annots));
    if (list.array() == nullptr) return {};

    PdfArray kept;
    bool removed = false;
    for (const PdfObject& element : *list.array()) {
        auto resolved = resolve_object(doc, element);
        if (!resolved || resolved->dictionary() == nullptr) {
            kept.push_back(element);
            continue;
        }
        const PdfDictionary& annotation = *resolved->dictionary();
        VELKORA_TRY(const bool over, lies_over(doc, annotation, areas));
        if (!over) {
            kept.push_back(element);
            continue;
        }
        removed = true;
        if (annotation.find("Subtype") != nullptr && annotation.find("Subtype")->is_name("Widget")) {
            VELKORA_TRY_VOID(clear_widget_field_values(doc, element, annotation));
        } else {
            strip_markup(doc, element, annotation);
        }
    }
    if (!removed) return {};
    page.insert("Annots", PdfObject::make_array(std::move(kept)));
    return detail::store_page_dictionary(doc, page_index, std::move(page));
}

}  // namespace velkora::pdf
