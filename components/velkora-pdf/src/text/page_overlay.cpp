/*
 * Turns a list of overlay operations into PDF content operators and appends them to a page in one
 * piece. Each operation goes through the writer, which adds its operators to one string in list
 * order, so later shapes paint over earlier ones. A picture also changes the document on the way,
 * since its image must be in the page's resources under a name before the content can use it.
 * Boxes and pictures share one geometry step that fits a turned rectangle into an upright box.
 */
#include "velkora-pdf/page_overlay.hpp"

#include <algorithm>
#include <cmath>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_content.hpp"
#include "velkora-pdf/writer.hpp"

#include "write/content_numbers.hpp"

namespace velkora::pdf {
namespace {

using detail::write_numbers;

constexpr double kRadiansPerDegree = 0.017453292519943295;
// The fit divides by cos²−sin², which reaches zero at 45 degrees and its odd multiples; below this
// size the quotient is not usable.
constexpr double kNearDiagonal = 1e-6;
constexpr std::string_view kPatchNamePrefix = "VelkoraP";

void write_matrix(std::string& out, const Matrix& m) { write_numbers(out, {m.a, m.b, m.c, m.d, m.e, m.f}); }

// Collects the overlay's content; pictures are stored on the page as they come.
class OverlayWriter {
public:
    OverlayWriter(PdfDocument& doc, std::uint64_t page_index) : doc_(doc), page_index_(page_index) {}

    // Overload resolution on the shape picks the handler, so a new alternative in the variant
    // needs its own overload below.
    std::expected<void, PdfError> add(const OverlayOp& op) {
        return std::visit([&](const auto& shape) { return add(op, shape); }, op.shape);
    }
    const std::string& content() const { return content_; }

private:
    std::expected<void, PdfError> add(const OverlayOp& op, const OverlayFillBox&) {
        write_rotated_filled_rect_ops(content_, op.box, op.angle, op.color);
        return {};
    }
    std::expected<void, PdfError> add(const OverlayOp&, const OverlayNothing&) { return {}; }
    std::expected<void, PdfError> add(const OverlayOp& op, const OverlayFillRect& fill) {
        write_rotated_filled_rect_ops(content_, fill.rect, op.angle, op.color);
        return {};
    }
    std::expected<void, PdfError> add(const OverlayOp& op, const OverlayPicture& picture) {
        VELKORA_TRY(const std::string name, next_patch_name(doc_, page_index_));
        VELKORA_TRY_VOID(add_image_xobject(doc_, page_index_, name, picture.image));
        // A turn given by the picture wins over the operation's angle, even when it is zero.
        write_rotated_xobject_ops(content_, picture.placement, picture.turn.value_or(op.angle), name);
        return {};
    }

    PdfDocument& doc_;
    std::uint64_t page_index_;
    std::string content_;
};

}  // namespace

// Treats `rect` as the upright bounds of a turned rectangle and solves for its sides: width = |c|w
// + |s|h, height = |s|w + |c|h. At 90 degrees a box 20 wide and 100 high gives w = 100, h = 20.
RotatedPlacement rotated_placement(const PdfRect& rect, double angle_degrees) {
    const double theta = angle_degrees * kRadiansPerDegree;
    const double c = std::cos(theta), s = std::sin(theta);
    const double box_width = rect.width(), box_height = rect.height();
    const double d = c * c - s * s;
    double w = box_width, h = box_height;
    if (std::fabs(d) >= kNearDiagonal) {
        const double upright_width = (std::fabs(c) * box_width - std::fabs(s) * box_height) / d;
        const double upright_height = (std::fabs(c) * box_height - std::fabs(s) * box_width) / d;
        // No rectangle at this angle has these bounds if a side comes out zero or negative, as for
        // a 100 by 10 box at 30 degrees; the box's own sides are then kept.
        if (upright_width > 0 && upright_height > 0) {
            w = upright_width;
            h = upright_height;
        }
    }
    const double cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2;
    // The translation puts the turned rectangle's centre on the box's centre.
    const Matrix matrix{c, s, -s, c, cx - w / 2 * c + h / 2 * s, cy - w / 2 * s - h / 2 * c};
    return RotatedPlacement{matrix, w, h};
}

void write_filled_rect_ops(std::string& out, RgbColor color, const Matrix& matrix, double x, double y, double width,
                           double height) {
    // The q and Q pair keeps the colour and matrix from reaching later content.
    out += "q ";
    write_numbers(out, {std::clamp(color.r, 0.0, 1.0), std::clamp(color.g, 0.0, 1.0), std::clamp(color.b, 0.0, 1.0)});
    out += "rg ";
    write_matrix(out, matrix);
    out += "cm ";
    write_numbers(out, {x, y, width, height});
    out += "re f Q\n";
}

void write_rotated_filled_rect_ops(std::string& out, const PdfRect& rect, double angle_degrees, RgbColor color) {
    const RotatedPlacement placement = rotated_placement(rect, angle_degrees);
    write_filled_rect_ops(out, color, placement.matrix, 0, 0, placement.width, placement.height);
}

void write_rotated_xobject_ops(std::string& out, const PdfRect& rect, double angle_degrees, std::string_view name) {
    const RotatedPlacement placement = rotated_placement(rect, angle_degrees);
    out += "q ";
    write_matrix(out, placement.matrix);
    out += "cm ";
    // An image fills the unit square, so this inner matrix stretches it to size before the outer
    // one turns and places it.
    write_numbers(out, {placement.width, 0, 0, placement.height, 0, 0});
    out += "cm ";
    write_name(name, out);
    out += " Do Q\n";
}

std::expected<std::string, PdfError> next_patch_name(PdfDocument& doc, std::uint64_t page_index) {
    VELKORA_TRY(const PdfDictionary resources, page_resources(doc, page_index));
    VELKORA_TRY(const std::optional<PdfObject> xobjects, dict_get_resolved(doc, resources, "XObject"));
    const PdfDictionary* taken = xobjects ? xobjects->dictionary() : nullptr;
    while (true) {
        VELKORA_TRY(const std::uint32_t number, next_object_number(doc));
        std::string name = std::string(kPatchNamePrefix) + std::to_string(number);
        // With no XObject dictionary there is nothing to collide with.
        if (taken == nullptr || !taken->contains(name)) return name;
    }
}

// The first failing operation ends the call before any content is appended, though pictures stored
// by earlier operations are not taken back here.
std::expected<void, PdfError> paint_page_overlay(PdfDocument& doc, std::uint64_t page_index,
                                                 const std::vector<OverlayOp>& ops) {
    OverlayWriter writer(doc, page_index);
    for (const OverlayOp& op : ops) VELKORA_TRY_VOID(writer.add(op));
    if (writer.content().empty()) return {};
    VELKORA_TRY_VOID(append_page_content(doc, page_index, writer.content()));
    return {};
}

}  // namespace velkora::pdf
