#pragma once
// Paint over pages, for corrections on scanned pages: filled rectangles and picture patches, each
// optionally turned with its text line about the centre of its rectangle, appended to a page as
// one content stream (page_content.hpp) drawn above everything the page shows.
//
// The writers below only append operators to a buffer and are shared with every drawing of
// corrected words: each op they write is its own "q ... Q", so no colour or matrix leaks from
// one op to the next. Numbers are written as write_real writes them.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velkora-pdf/content_interpreter.hpp"
#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pdf {

class PdfDocument;

// A colour of the DeviceRGB space; components are meant in 0..1 and clamped when written.
struct RgbColor {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;

    friend bool operator==(const RgbColor&, const RgbColor&) = default;
};

// The op's own `box`, filled with its colour.
struct OverlayFillBox {};
// Paints nothing.
struct OverlayNothing {};
// A rectangle of its own, filled with the op's colour.
struct OverlayFillRect {
    PdfRect rect;
};
// A JPEG picture stretched over its placement rectangle.
struct OverlayPicture {
    JpegImage image;
    PdfRect placement;
    // The picture's own turn (degrees, counter-clockwise), when it differs from the op's angle:
    // a patch cut from the page as displayed is turned by the page's rotation alone, never by the
    // tilt of the word under it, so that it covers its whole rectangle.
    std::optional<double> turn = std::nullopt;
};
using OverlayShape = std::variant<OverlayFillBox, OverlayNothing, OverlayFillRect, OverlayPicture>;

// One paint operation in the page's user space (points, y upwards).
struct OverlayOp {
    OverlayShape shape;
    PdfRect box;         // painted by OverlayFillBox only
    double angle = 0.0;  // degrees, counter-clockwise, about the centre of the painted rectangle
    RgbColor color;      // of the two fill shapes
};

// Paints `ops` over page `page_index`, in list order (later ones over earlier ones), as one
// appended content stream. An empty list, or one of OverlayNothing ops only, changes nothing.
// Each picture is stored with add_image_xobject under a fresh patch name; when one fails, the
// call stops at once and appends nothing, the pictures before it staying registered but not
// drawn. A rectangle with x1 < x0 or y1 < y0 fills the same area, and mirrors a picture.
// Errors: those of add_image_xobject and append_page_content (NoSuchPage among them).
std::expected<void, PdfError> paint_page_overlay(PdfDocument& doc, std::uint64_t page_index,
                                                 const std::vector<OverlayOp>& ops);

// A rectangle (x0, y0, x1, y1) turned by an angle: the size (width, height) of the upright
// rectangle whose turned outline has the given rectangle as its bounding box, and the matrix
// [c s -s c e f] that turns that upright rectangle, standing on the origin, about the given
// rectangle's centre. Near 45 degrees (|c² − s²| < 1e-6), or where no upright size fits (a
// width or height not above 0), the rectangle's own width and height are used.
struct RotatedPlacement {
    Matrix matrix;
    double width = 0.0;
    double height = 0.0;
};
RotatedPlacement rotated_placement(const PdfRect& rect, double angle_degrees);

// Appends "q r g b rg a b c d e f cm x y width height re f Q\n", the colour clamped to 0..1.
void write_filled_rect_ops(std::string& out, RgbColor color, const Matrix& matrix, double x, double y, double width,
                           double height);

// Appends write_filled_rect_ops of `rect` turned by `angle_degrees`: the placement's matrix and
// the rectangle (0, 0, width, height).
void write_rotated_filled_rect_ops(std::string& out, const PdfRect& rect, double angle_degrees, RgbColor color);

// Appends "q a b c d e f cm w 0 0 h 0 0 cm /name Do Q\n": the XObject `name` (bytes without the
// slash) drawn over `rect` turned by `angle_degrees`; the second matrix maps an image's unit
// square onto the upright rectangle.
void write_rotated_xobject_ops(std::string& out, const PdfRect& rect, double angle_degrees, std::string_view name);

// A resource name for a new picture patch on page `page_index`: "VelkoraP" and a number taken
// from next_object_number (no object is stored under it), passing over every number whose name
// the page's /XObject resources already hold (numbers start low again after a whole write and a
// reload). Errors: those of page_resources and of resolving its /XObject; EditFailed when object
// numbers run out.
std::expected<std::string, PdfError> next_patch_name(PdfDocument& doc, std::uint64_t page_index);

}  // namespace velkora::pdf
