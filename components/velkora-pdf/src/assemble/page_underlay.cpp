#include "velkora-pdf/page_underlay.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/content.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/filters.hpp"
#include "velkora-pdf/joined_content.hpp"
#include "velkora-pdf/page_geometry.hpp"

#include "assemble/jpeg_samples.hpp"

namespace velkora::pdf {
namespace {

// How far, in points, the painted picture's edges may lie from the page's: rounding of the
// numbers written into `cm`.
constexpr double kBoxTolerance = 1e-3;

// [a b c d e f] as `cm` takes it.
using Matrix = std::array<double, 6>;
constexpr Matrix kIdentity{1, 0, 0, 1, 0, 0};

// `m` applied before `ctm`, as `cm` concatenates.
Matrix concatenated(const Matrix& m, const Matrix& ctm) {
    return {m[0] * ctm[0] + m[1] * ctm[2],          m[0] * ctm[1] + m[1] * ctm[3],
            m[2] * ctm[0] + m[3] * ctm[2],          m[2] * ctm[1] + m[3] * ctm[3],
            m[4] * ctm[0] + m[5] * ctm[2] + ctm[4], m[4] * ctm[1] + m[5] * ctm[3] + ctm[5]};
}

std::optional<Matrix> matrix_operands(const ContentOp& op) {
    if (op.operands.size() != 6) return std::nullopt;
    Matrix m{};
    for (std::size_t i = 0; i < 6; ++i) {
        const std::optional<double> value = object_as_number(op.operands[i].value);
        if (!value || !std::isfinite(*value)) return std::nullopt;
        m[i] = *value;
    }
    return m;
}

// Operators of a text object that paint nothing: those that begin and end it, set its state and
// move its position. The ones that show text are not among them.
bool paints_nothing_in_text(std::string_view name) {
    static constexpr std::string_view kQuiet[] = {"BT", "ET", "Tf", "TL", "Tc", "Tw", "Tz",
                                                  "Ts", "Tr", "Td", "TD", "Tm", "T*"};
    for (const std::string_view quiet : kQuiet)
        if (name == quiet) return true;
    return false;
}

// The image the content paints first, and the matrix it is painted with, when only `q`, `Q`,
// `cm` and text objects that show nothing come before it.
struct FirstImage {
    std::string name;
    Matrix ctm = kIdentity;
};

std::optional<FirstImage> first_painted_image(std::string_view content) {
    std::vector<Matrix> saved;
    Matrix ctm = kIdentity;
    std::optional<FirstImage> found;
    bool plain = true;
    for_each_content_op(content, [&](ContentOp& op) {
        const std::string& name = op.operator_name;
        if (name == "q") {
            saved.push_back(ctm);
        } else if (name == "Q") {
            if (!saved.empty()) {
                ctm = saved.back();
                saved.pop_back();
            }
        } else if (name == "cm") {
            const std::optional<Matrix> m = matrix_operands(op);
            plain = m.has_value();
            if (m) ctm = concatenated(*m, ctm);
        } else if (name == "Do" && op.operands.size() == 1 && op.operands[0].value.name()) {
            found = FirstImage{*op.operands[0].value.name(), ctm};
            return false;
        } else if (!paints_nothing_in_text(name)) {
            plain = false;
        }
        return plain;
    });
    return plain ? found : std::nullopt;
}

bool near(double a, double b) { return std::abs(a - b) <= kBoxTolerance; }

// Whether the unit square under `ctm` is `box`, upright.
bool paints_box(const Matrix& ctm, const PdfRect& box) {
    return ctm[1] == 0.0 && ctm[2] == 0.0 && ctm[0] > 0.0 && ctm[3] > 0.0 && near(ctm[4], box.x0) &&
           near(ctm[5], box.y0) && near(ctm[4] + ctm[0], box.x1) && near(ctm[5] + ctm[3], box.y1);
}

// How the image's bytes become a JPEG file: as they are, or through ASCII85 first.
enum class JpegFilters { None, Dct, Ascii85Dct };

std::expected<JpegFilters, PdfError> jpeg_filters(const PdfDocument& doc, const PdfDictionary& dict) {
    VELKORA_TRY(const std::optional<PdfObject> filter, dict_get_resolved(doc, dict, "Filter"));
    if (!filter) return JpegFilters::None;
    if (filter->is_name("DCTDecode")) return JpegFilters::Dct;
    const PdfArray* chain = filter->array();
    if (chain == nullptr || chain->empty() || !chain->back().is_name("DCTDecode")) return JpegFilters::None;
    if (chain->size() == 1) return JpegFilters::Dct;
    const PdfObject& first = (*chain)[0];
    if (chain->size() == 2 && (first.is_name("ASCII85Decode") || first.is_name("A85"))) return JpegFilters::Ascii85Dct;
    return JpegFilters::None;
}

std::expected<bool, PdfError> entry_is_name(const PdfDocument& doc, const PdfDictionary& dict, std::string_view key,
                                            std::string_view name) {
    VELKORA_TRY(const std::optional<PdfObject> value, dict_get_resolved(doc, dict, key));
    if (!value) return false;
    if (value->is_name(name)) return true;
    const PdfArray* array = value->array();
    return array != nullptr && array->size() == 1 && (*array)[0].is_name(name);
}

std::expected<std::optional<std::uint32_t>, PdfError> pixel_count(const PdfDocument& doc, const PdfDictionary& dict,
                                                                  std::string_view key) {
    VELKORA_TRY(const std::optional<PdfObject> value, dict_get_resolved(doc, dict, key));
    const std::optional<std::int64_t> whole = value ? object_as_integer(*value) : std::nullopt;
    if (!whole || *whole <= 0 || *whole > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*whole);
}

// The underlay of a plain JPEG image XObject, which gives its bytes over; none for any other
// object.
std::expected<std::optional<PageUnderlay>, PdfError> plain_jpeg(const PdfDocument& doc, PdfObject object) {
    PdfStream* image = object.stream();
    if (image == nullptr) return std::nullopt;
    const PdfDictionary& dict = image->dict;
    for (const std::string_view key : {"Decode", "Mask", "SMask", "ImageMask", "DecodeParms"})
        if (dict.contains(key)) return std::nullopt;
    VELKORA_TRY(const bool is_image, entry_is_name(doc, dict, "Subtype", "Image"));
    VELKORA_TRY(const JpegFilters filters, jpeg_filters(doc, dict));
    VELKORA_TRY(const std::optional<std::uint32_t> bits, pixel_count(doc, dict, "BitsPerComponent"));
    if (!is_image || filters == JpegFilters::None || bits != 8u) return std::nullopt;
    VELKORA_TRY(const bool rgb, entry_is_name(doc, dict, "ColorSpace", "DeviceRGB"));
    VELKORA_TRY(const bool grey, entry_is_name(doc, dict, "ColorSpace", "DeviceGray"));
    VELKORA_TRY(const std::optional<std::uint32_t> width, pixel_count(doc, dict, "Width"));
    VELKORA_TRY(const std::optional<std::uint32_t> height, pixel_count(doc, dict, "Height"));
    if ((!rgb && !grey) || !width || !height) return std::nullopt;
    return PageUnderlay{std::move(image->data), filters == JpegFilters::Ascii85Dct, *width, *height, grey, {}};
}

}  // namespace

std::expected<std::optional<PageUnderlay>, PdfError> page_underlay(const PdfDocument& doc, std::uint64_t page_index) {
    VELKORA_TRY(const PageEntry page, page_entry(doc, page_index));
    if (page.rotate != 0) return std::nullopt;
    // A page that is a transparency group is composed apart from what lies under it.
    VELKORA_TRY(const PdfDictionary dict, page_dictionary(doc, page_index));
    if (dict.contains("Group")) return std::nullopt;
    VELKORA_TRY(std::vector<PageContentStream> streams, page_content_streams(doc, page_index));
    std::vector<std::pair<ObjectId, std::string>> pairs;
    pairs.reserve(streams.size());
    for (PageContentStream& stream : streams) pairs.emplace_back(stream.id, std::move(stream.content.data));
    const std::optional<FirstImage> first = first_painted_image(concat_content_streams(std::move(pairs)).bytes);
    const PdfRect box = page_visible_box(page);
    if (!first || !paints_box(first->ctm, box)) return std::nullopt;

    VELKORA_TRY(const PdfDictionary resources, page_resources(doc, page_index));
    VELKORA_TRY(const std::optional<PdfObject> xobjects, dict_get_resolved(doc, resources, "XObject"));
    if (!xobjects || !xobjects->dictionary()) return std::nullopt;
    VELKORA_TRY(std::optional<PdfObject> image, dict_get_resolved(doc, *xobjects->dictionary(), first->name));
    if (!image) return std::nullopt;
    VELKORA_TRY(std::optional<PageUnderlay> underlay, plain_jpeg(doc, std::move(*image)));
    if (underlay) underlay->box = box;
    return underlay;
}

std::optional<UnderlayRows> underlay_rows(const PageUnderlay& underlay, std::uint32_t first, std::uint32_t count) {
    std::optional<DecodedBytes> text_decoded;
    if (underlay.ascii85) {
        // Text that cannot be decoded leaves the picture to PDFium, which says what it makes of it.
        auto decoded = decode_ascii85(underlay.data);
        if (!decoded) return std::nullopt;
        text_decoded = std::move(*decoded);
    }
    const std::string_view jpeg = text_decoded ? std::string_view(text_decoded->data) : std::string_view(underlay.data);
    std::optional<detail::JpegSamples> decoded = detail::decode_jpeg_rows(jpeg, first, count, kMaxDecodedStreamBytes);
    if (!decoded) return std::nullopt;
    const std::uint32_t components = underlay.grey ? 1 : 3;
    // The file's header decides what libjpeg gives; a picture that is not what the page names
    // would be drawn otherwise by viewers.
    // A damaged picture is left to PDFium, which may fill what is missing otherwise than libjpeg.
    if (decoded->damaged || decoded->width != underlay.width || decoded->picture_height != underlay.height ||
        decoded->components != components)
        return std::nullopt;
    return UnderlayRows{std::move(decoded->data), decoded->width, decoded->height, decoded->components};
}

}  // namespace velkora::pdf
