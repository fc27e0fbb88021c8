/*
 * Puts JPEG pictures into a PDF document, either as a named entry among a page's resources or as
 * the page's whole content. Both ways first store the picture as an object of its own and then
 * have the page refer to it. The whole-page way also writes a new content stream, swaps the page's
 * resources, and ends by handing on the XObjects the page drew before.
 */
#include "velkora-pdf/embedded_jpegs.hpp"

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_geometry.hpp"
#include "velkora-pdf/page_resources.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/writer.hpp"

#include "released_resources.hpp"
#include "write/content_numbers.hpp"

namespace velkora::pdf {
namespace {

// Stores the picture as an image XObject under a fresh number, the JPEG bytes unchanged.
std::expected<ObjectId, PdfError> store_image_xobject(PdfDocument& doc, const JpegImage& picture) {
    PdfStream image;
    image.dict.insert("Type", PdfObject::make_name("XObject"));
    image.dict.insert("Subtype", PdfObject::make_name("Image"));
    image.dict.insert("Width", PdfObject::make_integer(picture.width));
    image.dict.insert("Height", PdfObject::make_integer(picture.height));
    image.dict.insert("ColorSpace", PdfObject::make_name(picture.grey ? "DeviceGray" : "DeviceRGB"));
    image.dict.insert("BitsPerComponent", PdfObject::make_integer(8));
    image.dict.insert("Filter", PdfObject::make_name("DCTDecode"));
    // Counts the encoded JPEG bytes that follow in the stream, not the size of the decoded pixels.
    image.dict.insert("Length", PdfObject::make_integer(static_cast<std::int64_t>(picture.bytes.size())));
    image.data = picture.bytes;
    VELKORA_TRY(const std::uint32_t number, next_object_number(doc));
    set_object(doc, number, 0, PdfObject::make_stream(std::move(image)));
    return ObjectId{number, 0};
}

// Resources that name the full-page picture and nothing else.
PdfDictionary picture_only_resources(ObjectId picture) {
    PdfDictionary xobjects;
    xobjects.insert(std::string(kPagePictureName), PdfObject::make_reference(picture));
    PdfDictionary resources;
    resources.insert("XObject", PdfObject::make_dictionary(std::move(xobjects)));
    return resources;
}

}  // namespace

// Only makes the picture available under `name`; nothing here paints it, so the page looks the
// same until its content invokes that name.
std::expected<std::string, PdfError> add_image_xobject(PdfDocument& doc, std::uint64_t page_index,
                                                       std::string_view name, const JpegImage& picture) {
    VELKORA_TRY(const ObjectId image, store_image_xobject(doc, picture));
    VELKORA_TRY_VOID(add_page_resource(doc, page_index, "XObject", name, PdfObject::make_reference(image)));
    return std::string(name);
}

std::expected<void, PdfError> set_page_image(PdfDocument& doc, std::uint64_t page_index, const JpegImage& picture) {
    VELKORA_TRY(const PageEntry entry, page_entry(doc, page_index));
    VELKORA_TRY(PdfDictionary page, page_dictionary(doc, page_index));
    // Has to be read while the page still has its old resources, because the new ones name none of
    // these objects.
    VELKORA_TRY(const std::vector<ObjectId> drawn, detail::page_xobject_ids(doc, page_index));
    VELKORA_TRY(const ObjectId image, store_image_xobject(doc, picture));
    const PdfRect box = page_visible_box(entry);

    std::string content = "q ";
    // An image fills the unit square, so this matrix scales it to the box and moves it to the
    // lower left corner. For a box from (10, 20) to (210, 120) it is 200 0 0 100 10 20, which
    // takes (1, 1) to (210, 120).
    detail::write_numbers(content, {box.width(), 0.0, 0.0, box.height(), box.x0, box.y0});
    content += "cm /";
    content += kPagePictureName;
    content += " Do Q\n";

    VELKORA_TRY(const std::uint32_t number, next_object_number(doc));
    VELKORA_TRY(PdfStream stream, flate_stream(PdfDictionary{}, content));
    set_object(doc, number, 0, PdfObject::make_stream(std::move(stream)));
    page.insert("Contents", PdfObject::make_reference(ObjectId{number, 0}));
    page.insert("Resources", PdfObject::make_dictionary(picture_only_resources(image)));
    // The thumbnail would still show the replaced content.
    page.erase("Thumb");
    // Stored under the page's own number and generation, so references to the page stay valid.
    set_object(doc, entry.object_id.number, entry.object_id.generation, PdfObject::make_dictionary(std::move(page)));
    return detail::release_shared_xobjects(doc, page_index, drawn);
}

}  // namespace velkora::pdf
