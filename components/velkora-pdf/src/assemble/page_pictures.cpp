/*
 * Wraps a JPEG as an image XObject, names it in a page's resources, and can make that picture the
 * whole content of the page. The picture's bytes go into the stream unchanged, since DCTDecode
 * data is JPEG data. The full-page path adds the image first, then writes a short content stream
 * that paints it over the visible box and points the page's Contents at that stream.
 */
#include "velkora-pdf/page_pictures.hpp"

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_geometry.hpp"
#include "velkora-pdf/page_resources.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/try.hpp"
#include "velkora-pdf/writer.hpp"

namespace velkora::pdf {

std::expected<std::string, PdfError> add_image_xobject(PdfDocument& doc, std::uint64_t page_index,
                                                       std::string_view name,
                                                       const JpegImage& picture) {
    PdfStream image;
    image.dict.insert("Type", PdfObject::make_name("XObject"));
    image.dict.insert("Subtype", PdfObject::make_name("Image"));
    image.dict.insert("Width", PdfObject::make_integer(picture.width));
    image.dict.insert("Height", PdfObject::make_integer(picture.height));
    image.dict.insert("ColorSpace", PdfObject::make_name(picture.grey ? "DeviceGray" : "DeviceRGB"));
    image.dict.insert("BitsPerComponent", PdfObject::make_integer(8));
    image.dict.insert("Filter", PdfObject::make_name("DCTDecode"));
    image.dict.insert("Length", PdfObject::make_integer(static_cast<std::int64_t>(picture.bytes.size())));
    image.data = picture.bytes;
    VELKORA_TRY(const std::uint32_t number, next_object_number(doc));
    set_object(doc, number, 0, PdfObject::make_stream(std::move(image)));
    VELKORA_TRY_VOID(add_page_resource(doc, page_index, "XObject", name,
                                       PdfObject::make_reference(ObjectId{number, 0})));
    return std::string(name);
}

std::expected<void, PdfError> set_page_image(PdfDocument& doc, std::uint64_t page_index,
                                             const JpegImage& picture) {
    VELKORA_TRY_VOID(add_image_xobject(doc, page_index, kPagePictureName, picture));
    VELKORA_TRY(const PageEntry entry, page_entry(doc, page_index));
    const PdfRect box = page_visible_box(entry);

    std::string content = "q ";
    // An image fills the unit square, so this matrix stretches it to the box: for corners (10, 20)
    // and (110, 220) it is 100 0 0 200 10 20, which sends (1, 1) to (110, 220).
    for (const double value : {box.width(), 0.0, 0.0, box.height(), box.x0, box.y0}) {
        write_real(value, content);
        content += ' ';
    }
    content += "cm /";
    content += kPagePictureName;
    content += " Do Q\n";

    VELKORA_TRY(const std::uint32_t number, next_object_number(doc));
    VELKORA_TRY(PdfStream stream, flate_stream(PdfDictionary{}, content));
    // Read only after the image was added, so that storing the dictionary below keeps the new
    // resource entry.
    VELKORA_TRY(PdfDictionary page, page_dictionary(doc, page_index));
    set_object(doc, number, 0, PdfObject::make_stream(std::move(stream)));
    // Replaces the former Contents instead of adding to it, so the page shows nothing but the
    // picture.
    page.insert("Contents", PdfObject::make_reference(ObjectId{number, 0}));
    set_object(doc, entry.object_id.number, entry.object_id.generation,
               PdfObject::make_dictionary(std::move(page)));
    return {};
}

}  // namespace velkora::pdf
