// Counting the operations a page paints without interpreting it.

#include "text/painted_operations.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "velkora-pdf/content_interpreter.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/limits.hpp"

#include "text/reading_work.hpp"
#include "text/text_errors.hpp"

namespace velkora::pdf::detail {
namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max() / 4;

std::uint64_t add(std::uint64_t a, std::uint64_t b) { return std::min(a + std::min(b, kSaturated), kSaturated); }
std::uint64_t times(std::uint64_t count, std::uint64_t each) {
    if (count == 0 || each == 0) return 0;
    return each > kSaturated / count ? kSaturated : count * each;
}

// One operation list as the count sees it: its own operations' weight and, by name in the order
// first painted, how often it paints each XObject.
struct ListPaintings {
    std::uint64_t own = 0;
    std::vector<std::pair<std::string, std::uint64_t>> painted;

    void take(const ContentOp& op) {
        own = add(own, operation_weight(op));
        if (op.operator_name != "Do" || op.operands.empty()) return;
        const std::string* name = op.operands[0].value.name();
        if (name == nullptr) return;
        const auto [at, added] = index_.try_emplace(*name, painted.size());
        if (added) painted.emplace_back(*name, 0);
        ++painted[at->second].second;
    }

private:
    std::unordered_map<std::string, std::size_t> index_;
};

// What the count knows of an XObject: whether it is a form, its list and its own XObject
// resources (none when it has no resource dictionary of its own and inherits its painter's).
struct FormPaintings {
    bool form = false;
    ListPaintings list;
    std::optional<PdfDictionary> own_xobjects;
};

FormPaintings read_form(const PdfDocument& document, ObjectId id) {
    FormPaintings out;
    const auto object = load_object(document, id.number, id.generation);
    if (!object || object->stream() == nullptr) return out;
    const PdfStream& stream = *object->stream();
    const std::string* subtype = dict_get_name(stream.dict, "Subtype");
    if (subtype == nullptr || *subtype != "Form") return out;
    out.form = true;
    if (const auto resources = dict_get_resolved(document, stream.dict, "Resources");
        resources && *resources && (*resources)->dictionary() != nullptr) {
        const auto dictionaries = resource_fonts_and_xobjects(document, *(*resources)->dictionary());
        out.own_xobjects = dictionaries ? dictionaries->xobjects : PdfDictionary{};
    }
    const auto decoded = decode_stream(document, stream.dict, stream.data);
    if (!decoded) return out;
    for_each_content_op(decoded->data, [&](const ContentOp& op) {
        out.list.take(op);
        return true;
    });
    return out;
}

// The form's paintings, read once per document.
std::shared_ptr<const FormPaintings> form_paintings(const PdfDocument& document, ObjectId id) {
    const std::string key = fmt::format("paintings|{} {}", id.number, id.generation);
    const auto kept = shared_result(document, key, [&] {
        auto form = std::make_shared<const FormPaintings>(read_form(document, id));
        std::size_t bytes = sizeof(FormPaintings);
        for (const auto& [name, count] : form->list.painted) bytes += sizeof(count) + name.size() + 32;
        return SharedResult{form, bytes};
    });
    return std::static_pointer_cast<const FormPaintings>(kept);
}

// One count over a page: the forms open on the way down, and the counts of forms known at a
// depth under the XObjects they were looked up in.
class PaintingCount {
public:
    explicit PaintingCount(const PdfDocument& document) : document_(document) {}

    PaintedCount page(const ListPaintings& list, const PdfDictionary& xobjects) {
        PaintedCount count;
        count.operations = list.own;
        std::uint64_t largest = 0;
        for (const auto& [name, times_painted] : list.painted) {
            const auto [id, each] = painting(name, xobjects, 0);
            const std::uint64_t all = times(times_painted, each);
            count.operations = add(count.operations, all);
            if (id && all > largest) {
                largest = all;
                count.main_form = id;
            }
        }
        if (largest <= count.operations / 2) count.main_form.reset();
        return count;
    }

private:
    using Key = std::tuple<ObjectId, std::uint64_t, const PdfDictionary*>;

    // The form `name` names in `xobjects` and what one painting of it from a list at `depth`
    // counts; none and 0 for anything the interpreter would not interpret as a form there.
    std::pair<std::optional<ObjectId>, std::uint64_t> painting(const std::string& name, const PdfDictionary& xobjects,
                                                               std::uint64_t depth) {
        if (depth >= kMaxFormNesting) return {std::nullopt, 0};
        const PdfObject* entry = xobjects.find(name);
        const ObjectId* id = entry != nullptr ? entry->reference() : nullptr;
        if (id == nullptr) return {std::nullopt, 0};
        if (std::ranges::find(open_, *id) != open_.end()) {
            ++cycle_cuts_;
            return {std::nullopt, 0};
        }
        const std::shared_ptr<const FormPaintings> form = form_paintings(document_, *id);
        if (!form->form) return {std::nullopt, 0};
        const PdfDictionary& inner = form->own_xobjects ? *form->own_xobjects : xobjects;
        const Key key{*id, depth + 1, form->own_xobjects ? nullptr : &xobjects};
        if (const auto known = known_.find(key); known != known_.end()) return {*id, known->second};
        open_.push_back(*id);
        const std::size_t cuts = cycle_cuts_;
        std::uint64_t count = form->list.own;
        for (const auto& [inner_name, times_painted] : form->list.painted)
            count = add(count, times(times_painted, painting(inner_name, inner, depth + 1).second));
        open_.pop_back();
        // A count cut short by a form open further up holds only on this way down.
        if (cycle_cuts_ == cuts) known_.emplace(key, count);
        return {*id, count};
    }

    const PdfDocument& document_;
    std::vector<ObjectId> open_;
    std::map<Key, std::uint64_t> known_;
    std::size_t cycle_cuts_ = 0;
};

}  // namespace

PaintedCount count_painted_operations(const PdfDocument& document, const std::vector<ContentOp>& ops,
                                      const PdfDictionary& xobjects) {
    ListPaintings list;
    for (const ContentOp& op : ops) list.take(op);
    return PaintingCount(document).page(list, xobjects);
}

PaintedCount count_painted_operations(const PdfDocument& document, std::string_view content,
                                      const PdfDictionary& xobjects) {
    ListPaintings list;
    // A page of more own operations than kMaxPageOperations is refused by its own reading: the
    // count of the operations before those is enough, and parsing on through hundreds of
    // megabytes of content would cost more than that reading.
    for_each_content_op(content, [&](const ContentOp& op) {
        list.take(op);
        return list.own <= kMaxPageOperations;
    });
    return PaintingCount(document).page(list, xobjects);
}

std::optional<PdfError> painted_refusal(const PaintedCount& count) {
    if (count.operations <= kMaxInterpretWork) return std::nullopt;
    if (!count.main_form) return PdfError::too_complex(std::string(kTooMuchWork));
    return PdfError::too_complex(
        fmt::format("{} (форма {} {} R)", kTooMuchWork, count.main_form->number, count.main_form->generation));
}

}  // namespace velkora::pdf::detail
