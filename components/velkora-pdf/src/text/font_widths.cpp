/*
 * Reads the width arrays of PDF fonts into tables and looks up the built-in widths of the standard
 * fonts. Array elements are resolved through the document before use, and malformed ones are
 * passed over instead of failing the font. Simple widths keep one slot per element, so position
 * gives the code, while composite widths go into a map keyed by code. One assignment budget covers
 * a whole composite array and bounds the work a short array of wide ranges can cause.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/limits.hpp"

#include "text/font_tables.hpp"
#include "text/generated/standard_metrics.hpp"

namespace velkora::pdf::detail {

namespace {

// A /W code: clamped to the 32-bit range and truncated (NaN as 0).
std::uint64_t clamp_code(double value) {
    // The negated test also catches NaN, for which every comparison is false. The upper bound is
    // tested before the cast, because converting an out-of-range double to an integer is
    // undefined. So -3 gives 0 and 65.9 gives 65.
    if (!(value > 0.0)) return 0;
    if (value >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint64_t>(value);
}

// Assigns widths while the budget lasts; codes past two bytes are never shown and not kept.
class WidthAssigner {
public:
    explicit WidthAssigner(std::unordered_map<std::uint32_t, double>& widths) : widths_(widths) {}

    bool assign(std::uint64_t code, double width) {
        if (assignments_ >= kMaxCidWidthAssignments) return false;
        // Codes that are not kept also use up budget, so the limit bounds loop steps and not just
        // map size.
        ++assignments_;
        if (code <= 0xFFFF) widths_[static_cast<std::uint32_t>(code)] = width;
        return true;
    }

private:
    // Held by reference, so the map must outlive the assigner.
    std::unordered_map<std::uint32_t, double>& widths_;
    std::size_t assignments_ = 0;
};

}  // namespace

std::vector<std::optional<double>> read_simple_widths(const PdfDocument& document, const PdfArray& widths,
                                                      std::uint32_t first_char) {
    // With first_char 32 at most 224 elements matter. From 256 on nothing does, and the
    // subtraction would wrap.
    const std::size_t reachable = first_char >= 256 ? 0 : 256 - first_char;
    std::vector<std::optional<double>> out;
    out.reserve(std::min(widths.size(), reachable));
    for (std::size_t i = 0; i < widths.size() && i < reachable; ++i) {
        auto value = resolve_object(document, widths[i]);
        // An unusable element still takes a slot; dropping it would shift the widths of all later
        // codes.
        out.push_back(value ? object_as_number(*value) : std::nullopt);
    }
    return out;
}

std::unordered_map<std::uint32_t, double> read_cid_widths(const PdfDocument& document, const PdfArray& w) {
    std::vector<PdfObject> elements;
    elements.reserve(w.size());
    for (const PdfObject& element : w) {
        auto value = resolve_object(document, element);
        // A placeholder keeps the elements after an unresolved one in their places.
        elements.push_back(value ? std::move(*value) : PdfObject{});
    }
    std::unordered_map<std::uint32_t, double> widths;
    WidthAssigner assigner(widths);
    const std::size_t n = elements.size();
    for (std::size_t i = 0; i < n;) {
        const auto first = object_as_number(elements[i]);
        if (!first) {
            // Moves on by one element until a number can start an entry.
            ++i;
            continue;
        }
        if (i + 1 == n) break;
        const std::uint64_t c_first = clamp_code(*first);
        if (const PdfArray* list = elements[i + 1].array()) {
            for (std::size_t j = 0; j < list->size(); ++j) {
                auto value = resolve_object(document, (*list)[j]);
                // The code still advances past an unusable element: 10 [500 /X 600] sets 10 to 500
                // and 12 to 600.
                if (!value) continue;
                if (auto width = object_as_number(*value))
                    if (!assigner.assign(c_first + j, *width)) break;
            }
            i += 2;
            continue;
        }
        const auto last = object_as_number(elements[i + 1]);
        const auto width = i + 2 < n ? object_as_number(elements[i + 2]) : std::nullopt;
        if (last && width) {
            const std::uint64_t c_last = clamp_code(*last);
            // Reversed ranges and spans over 65535 are ignored. For 10 12 500 the codes 10, 11 and
            // 12 get 500.
            if (c_last >= c_first && c_last - c_first <= 65535)
                for (std::uint64_t code = c_first; code <= c_last; ++code)
                    if (!assigner.assign(code, *width)) break;
        }
        // Three elements are consumed even if the range was unusable; going past n just ends the
        // loop.
        i += 3;
    }
    return widths;
}

const StandardFontTable* find_standard_font(std::string_view name) {
    for (const auto& font : kStandardFonts)
        if (font.font == name) return &font;
    return nullptr;
}

std::optional<double> standard_font_width(const StandardFontTable& font, const std::string* glyph_name,
                                          std::uint32_t code) {
    if (glyph_name != nullptr) {
        const GlyphWidth* begin = font.by_name;
        const GlyphWidth* end = font.by_name + font.by_name_size;
        // The binary search needs by_name sorted by name. It yields the first entry not less than
        // the key, hence the equality test after it.
        const GlyphWidth* it = std::lower_bound(
            begin, end, std::string_view(*glyph_name),
            [](const GlyphWidth& entry, std::string_view key) { return entry.name < key; });
        if (it != end && it->name == *glyph_name) return it->width;
    }
    // A 0 in by_code means no width, so it is reported as none.
    if (code < 256 && (*font.by_code)[code] != 0) return (*font.by_code)[code];
    return std::nullopt;
}

}  // namespace velkora::pdf::detail
