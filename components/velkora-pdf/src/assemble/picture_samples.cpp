/*
 * Reads the samples of a PDF picture or of one of its masks into a SampleGrid, zeroes pixel
 * rectangles in it, and packs the result as a new Flate stream. The calls run in that order:
 * read_samples checks size, role and filter, then hands the grid to read_flate or read_jpeg;
 * clear_pixels changes it in place; blanked_stream writes it out. An empty optional means the
 * samples cannot be handled here, while a PdfError means that resolving or decoding failed. The
 * grid's one_bit and components fix the byte layout that reading and clearing must agree on.
 */
#include "assemble/picture_samples.hpp"

#include <algorithm>
#include <cstring>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/limits.hpp"
#include "velkora-pdf/redaction.hpp"
#include "velkora-pdf/writer.hpp"

#include "assemble/jpeg_samples.hpp"

namespace velkora::pdf {
namespace {

// Gives the number of samples stored per pixel, not the number of colours they stand for: an
// Indexed space counts as 1 because each sample is one palette index. Families not listed give
// none, and so does a device name wrapped in an array, such as [/DeviceRGB].
std::optional<std::uint64_t> color_space_components_of(const PdfDocument& doc, const PdfObject& space) {
    if (const std::string* name = space.name()) {
        if (*name == "DeviceGray" || *name == "CalGray" || *name == "G") return 1;
        if (*name == "DeviceRGB" || *name == "CalRGB" || *name == "RGB") return 3;
        if (*name == "DeviceCMYK" || *name == "CMYK") return 4;
        return std::nullopt;
    }
    const PdfArray* array = space.array();
    if (array == nullptr || array->empty()) return std::nullopt;
    const std::string* family = (*array)[0].name();
    if (family == nullptr) return std::nullopt;
    if (*family == "Indexed" || *family == "I" || *family == "CalGray") return 1;
    if (*family == "CalRGB") return 3;
    if (*family != "ICCBased" || array->size() < 2) return std::nullopt;
    // An ICC profile states its count in /N, so [/ICCBased 12 0 R] whose stream has /N 3 gives 3.
    // A negative /N is refused before the cast would turn it into a huge count; 0 passes here and
    // read_samples refuses it.
    auto profile = resolve_object(doc, (*array)[1]);
    if (!profile || profile->stream() == nullptr) return std::nullopt;
    const PdfObject* n = profile->stream()->dict.find("N");
    const auto components = n != nullptr ? object_as_integer(*n) : std::nullopt;
    if (!components || *components < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*components);
}

}  // namespace

std::optional<std::uint64_t> color_space_components(const PdfDocument& doc, const PdfDictionary& image) {
    // A failure to resolve the entry is folded into none, so callers see an unknown space and not
    // an error.
    auto space = dict_get_resolved(doc, image, "ColorSpace");
    if (!space || !*space) return std::nullopt;
    return color_space_components_of(doc, **space);
}

namespace detail {
namespace {

// Flate stands for everything that goes through decode_stream, data without a filter included;
// Other makes read_samples give none.
enum class SampleFilter : std::uint8_t { Flate, Jpeg, Other };

// The filter as this step reads it: absent, a name, or an array of one name. An array of one
// element that is not a name is left to decode_stream.
std::expected<SampleFilter, PdfError> sample_filter(const PdfDocument& doc, const PdfDictionary& dict) {
    VELKORA_TRY(const std::optional<PdfObject> filter, dict_get_resolved(doc, dict, "Filter"));
    if (!filter) return SampleFilter::Flate;
    const PdfObject* name = &*filter;
    if (const PdfArray* array = filter->array()) {
        // A chain of filters and an empty array both end as Other.
        if (array->size() != 1) return SampleFilter::Other;
        name = &(*array)[0];
        if (name->name() == nullptr) return SampleFilter::Flate;
    }
    if (name->is_name("FlateDecode") || name->is_name("Fl")) return SampleFilter::Flate;
    if (name->is_name("DCTDecode") || name->is_name("DCT")) return SampleFilter::Jpeg;
    return SampleFilter::Other;
}

std::int64_t dimension(const PdfDocument& doc, const PdfDictionary& dict, std::string_view key) {
    auto value = dict_get_resolved(doc, dict, key);
    // Missing, unresolvable and non-integer values all become 0, which read_samples rejects
    // together with negative sizes.
    if (!value || !*value) return 0;
    return object_as_integer(**value).value_or(0);
}

// Bytes of one row and of the whole grid, or none when they overflow or pass the decoding cap.
std::optional<std::uint64_t> grid_bytes(std::uint64_t width, std::uint64_t height, std::uint64_t components,
                                        bool one_bit) {
    std::uint64_t row = 0, total = 0;
    if (one_bit) {
        // Rounds up to whole bytes without computing width + 7, which could overflow: width 10
        // gives 1 + 1 = 2 bytes, so 3 rows take 6. The component count plays no part for one-bit
        // grids.
        row = width / 8 + (width % 8 != 0);
    } else if (__builtin_mul_overflow(width, components, &row)) {
        return std::nullopt;
    }
    if (__builtin_mul_overflow(row, height, &total) || total > kMaxDecodedStreamBytes) return std::nullopt;
    return total;
}

// Whether the entries of the dictionary let it be blanked in this role.
std::expected<bool, PdfError> role_allows(const PdfDocument& doc, const PdfDictionary& dict, SampleRole role) {
    VELKORA_TRY(const std::optional<PdfObject> bits_entry, dict_get_resolved(doc, dict, "BitsPerComponent"));
    // A depth that is no whole number sets no condition.
    const std::int64_t wanted = role == SampleRole::StencilMask ? 1 : 8;
    const std::int64_t bits = bits_entry ? object_as_integer(*bits_entry).value_or(wanted) : wanted;
    if (bits != wanted) return false;
    // For a picture or soft mask the mere presence of /ImageMask refuses it, even with the value
    // false; a stencil mask below needs it to be true.
    if (role != SampleRole::StencilMask) return !dict.contains("ImageMask");
    VELKORA_TRY(const std::optional<PdfObject> stencil, dict_get_resolved(doc, dict, "ImageMask"));
    return stencil && stencil->boolean() && *stencil->boolean();
}

std::expected<std::optional<SampleGrid>, PdfError> read_flate(const PdfDocument& doc, const PdfStream& image,
                                                              SampleGrid grid) {
    const auto needed = grid_bytes(grid.width, grid.height, grid.components, grid.one_bit);
    if (!needed) return std::nullopt;
    VELKORA_TRY(DecodedBytes decoded, decode_stream(doc, image.dict, image.data));
    if (decoded.truncated) {
        // Output that stopped at the cap is merely too large and gives none; output that stopped
        // earlier means broken data and is an error.
        if (decoded.data.size() >= kMaxDecodedStreamBytes) return std::nullopt;
        return std::unexpected(PdfError::stream_decode("FlateDecode: сжатые данные оборваны"));
    }
    // Surplus bytes are accepted and stay in the grid, so blanked_stream writes them out as well.
    if (decoded.data.size() < *needed) return std::nullopt;
    grid.data = std::move(decoded.data);
    return grid;
}

std::optional<SampleGrid> read_jpeg(const PdfStream& image, SampleGrid grid, SampleRole role) {
    if (role == SampleRole::StencilMask) return std::nullopt;
    auto samples = decode_jpeg_samples(image.data, kMaxDecodedStreamBytes);
    // The sizes must agree because grid.width is the row stride in clear_pixels, and
    // blanked_stream leaves /Width and /Height as they were.
    if (!samples || samples->width != grid.width || samples->height != grid.height) return std::nullopt;
    if (role == SampleRole::SoftMask && samples->components != 1) return std::nullopt;
    grid.components = samples->components;
    grid.data = std::move(samples->data);
    grid.from_jpeg = true;
    return grid;
}

}  // namespace

std::expected<std::optional<SampleGrid>, PdfError> read_samples(const PdfDocument& doc, const PdfStream& image,
                                                                SampleRole role) {
    const std::int64_t width = dimension(doc, image.dict, "Width");
    const std::int64_t height = dimension(doc, image.dict, "Height");
    // Must precede the casts below, which would turn a negative size into an enormous unsigned
    // one.
    if (width <= 0 || height <= 0) return std::nullopt;
    VELKORA_TRY(const bool allowed, role_allows(doc, image.dict, role));
    if (!allowed) return std::nullopt;
    VELKORA_TRY(const SampleFilter filter, sample_filter(doc, image.dict));

    SampleGrid grid;
    grid.width = static_cast<std::uint64_t>(width);
    grid.height = static_cast<std::uint64_t>(height);
    grid.one_bit = role == SampleRole::StencilMask;
    switch (filter) {
        case SampleFilter::Flate: {
            // A mask has one component whatever its /ColorSpace says. JPEG data skip this lookup,
            // as read_jpeg takes the count from the decoded image.
            const auto components = role == SampleRole::Picture ? color_space_components(doc, image.dict)
                                                                : std::optional<std::uint64_t>(1);
            // Zero components would make the needed size 0, so any data would pass the length
            // check and clear_pixels would clear nothing.
            if (!components || *components == 0) return std::nullopt;
            grid.components = *components;
            return read_flate(doc, image, std::move(grid));
        }
        case SampleFilter::Jpeg: return read_jpeg(image, std::move(grid), role);
        case SampleFilter::Other: return std::nullopt;
    }
    return std::nullopt;
}

void clear_pixels(SampleGrid& grid, const PixelRect& rect) {
    // Also keeps end - start below from wrapping around when the columns are reversed; reversed or
    // empty rows simply end the loops at once.
    if (rect.c0 >= rect.c1) return;
    if (grid.one_bit) {
        const std::uint64_t row_bytes = grid.width / 8 + (grid.width % 8 != 0);
        for (std::uint64_t r = rect.r0; r < rect.r1; ++r)
            for (std::uint64_t c = rect.c0; c < rect.c1; ++c) {
                // The leftmost pixel is the highest bit. With width 10 a row takes 2 bytes, so row
                // 1, column 9 is byte 1 * 2 + 1 = 3, and 0x80 >> 1 clears bit 0x40 there.
                const std::uint64_t at = r * row_bytes + c / 8;
                if (at < grid.data.size()) grid.data[at] = static_cast<char>(grid.data[at] & ~(0x80 >> (c % 8)));
            }
        return;
    }
    const std::uint64_t n = grid.components;
    for (std::uint64_t r = rect.r0; r < rect.r1; ++r) {
        // One span per row, since the columns are contiguous: width 4, 3 components, row 1 and
        // columns [1, 3) give bytes 15 to 21, which is 2 pixels.
        const std::uint64_t start = (r * grid.width + rect.c0) * n, end = (r * grid.width + rect.c1) * n;
        if (end <= grid.data.size()) std::memset(grid.data.data() + start, 0, end - start);
    }
}

std::expected<PdfStream, PdfError> blanked_stream(PdfDictionary dict, const SampleGrid& grid) {
    // Both entries describe the old encoding. The samples are already decoded, so a predictor left
    // in /DecodeParms would make a reader undo it a second time.
    dict.erase("DecodeParms");
    dict.erase("Filter");
    // Flate samples keep their meaning under the old /ColorSpace and /Decode, but JPEG samples
    // come in the decoder's own components, which the old entries need not fit.
    if (grid.from_jpeg) {
        dict.insert("ColorSpace", PdfObject::make_name(grid.components == 1 ? "DeviceGray" : "DeviceRGB"));
        dict.erase("Decode");
    }
    return flate_stream(std::move(dict), grid.data);
}

}  // namespace detail
}  // namespace velkora::pdf
