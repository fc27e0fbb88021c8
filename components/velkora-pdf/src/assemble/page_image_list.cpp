#include <algorithm>
#include <limits>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pdf {
namespace {

// A pixel count: a whole number above zero (a real without fraction counts), else none.
std::optional<std::uint32_t> pixel_count(const PdfObject& value) {
    const std::optional<std::int64_t> whole = object_as_integer(value);
    if (!whole || *whole <= 0) return std::nullopt;
    constexpr std::int64_t kLargest = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(std::min(*whole, kLargest));
}

// The size of an image XObject's pixels; none when the object is no image or its size does not
// count. Only a failure to read /Width or /Height is an error.
std::expected<std::optional<PageImage>, PdfError> image_size(const PdfDocument& doc, const PdfObject& object) {
    const PdfStream* stream = object.stream();
    if (stream == nullptr || !stream->dict.find("Subtype") || !stream->dict.find("Subtype")->is_name("Image"))
        return std::nullopt;
    VELKORA_TRY(const std::optional<PdfObject> width, dict_get_resolved(doc, stream->dict, "Width"));
    VELKORA_TRY(const std::optional<PdfObject> height, dict_get_resolved(doc, stream->dict, "Height"));
    const std::optional<std::uint32_t> w = width ? pixel_count(*width) : std::nullopt;
    const std::optional<std::uint32_t> h = height ? pixel_count(*height) : std::nullopt;
    if (!w || !h) return std::nullopt;
    return PageImage{*w, *h};
}

}  // namespace

std::expected<std::vector<PageImage>, PdfError> list_page_images(const PdfDocument& doc, std::uint64_t page_index) {
    VELKORA_TRY(const PdfDictionary resources, page_resources(doc, page_index));
    VELKORA_TRY(const std::optional<PdfObject> xobjects, dict_get_resolved(doc, resources, "XObject"));
    std::vector<PageImage> images;
    if (!xobjects || !xobjects->dictionary()) return images;
    for (const auto& named : *xobjects->dictionary()) {
        auto object = resolve_object(doc, named.value);
        if (!object) continue;  // an unreadable entry is passed over
        VELKORA_TRY(const std::optional<PageImage> image, image_size(doc, *object));
        if (image) images.push_back(*image);
    }
    return images;
}

}  // namespace velkora::pdf
