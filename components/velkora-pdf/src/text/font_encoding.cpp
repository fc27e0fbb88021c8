// A simple font's encoding from its /Encoding entry.

#include <cmath>
#include <limits>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/encodings.hpp"

namespace velkora::pdf {

namespace {

// A Real as a running code: truncated toward zero, saturating, NaN as 0.
std::int64_t truncate_code(double value) {
    if (std::isnan(value)) return 0;
    // The bound is 2^63, one above the largest int64, which has no exact double of its own.
    // Casting a double outside the range is undefined, so both ends are clamped before the cast.
    if (value >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

}  // namespace

// A number sets the running code; a name takes the current code and moves it on by one. [65 /A /B
// 200 /C] names codes 65, 66 and 200.
void apply_differences(SimpleEncoding& encoding, const PdfDocument& document, const PdfArray& differences) {
    // Held unsigned, so that a negative code is simply one above 255.
    std::uint64_t code = 0;
    for (const PdfObject& element : differences) {
        auto value = resolve_object(document, element);
        // An element that fails to resolve does not advance the code, so the names after it take
        // the codes from where it stood.
        if (!value) continue;
        if (const auto* integer = value->integer()) {
            code = static_cast<std::uint64_t>(*integer);
        } else if (const auto* real = value->real()) {
            code = static_cast<std::uint64_t>(truncate_code(*real));
        } else if (const auto* name = value->name()) {
            // A name above 255 is dropped but still counted. After -1 the first name is dropped,
            // the code wraps to 0, and the second name lands there.
            if (code <= 255) encoding.names[code] = *name;
            ++code;
        }
    }
}

// A missing entry, a name without a table or an entry of another kind gives `fallback`, which may
// itself be empty; a failed lookup is an error.
std::expected<std::optional<SimpleEncoding>, PdfError> read_simple_font_encoding(
    const PdfDocument& document, const PdfDictionary& font, const std::optional<SimpleEncoding>& fallback) {
    VELKORA_TRY(const std::optional<PdfObject> entry, dict_get_resolved(document, font, "Encoding"));
    if (!entry) return fallback;
    if (const auto* name = entry->name()) {
        if (auto table = base_encoding_table(*name)) return table;
        return fallback;
    }
    const auto* dict = entry->dictionary();
    if (dict == nullptr) return fallback;

    VELKORA_TRY(const std::optional<PdfObject> base, dict_get_resolved(document, *dict, "BaseEncoding"));
    std::optional<SimpleEncoding> start;
    if (base && base->name() != nullptr) start = base_encoding_table(*base->name());
    // The differences need a table to be written into, so a dictionary ends with an encoding even
    // when neither /BaseEncoding nor the fallback supplies one.
    if (!start) start = fallback ? *fallback : empty_encoding();

    VELKORA_TRY(const std::optional<PdfObject> differences, dict_get_resolved(document, *dict, "Differences"));
    if (differences && differences->array() != nullptr) apply_differences(*start, document, *differences->array());
    return start;
}

}  // namespace velkora::pdf
