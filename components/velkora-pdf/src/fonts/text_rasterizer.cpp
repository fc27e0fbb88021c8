#include "velkora-pdf/text_rasterizer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velkora-pdf/font_program.hpp"
#include "velkora-pdf/font_set.hpp"

#include "text/unicode.hpp"

namespace velkora::pdf {
namespace {

constexpr int kQuadraticPieces = 8;
constexpr int kCubicPieces = 10;
// Edges whose ends differ less in height never cross a sample line.
constexpr double kFlatEdge = 1e-9;

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// A straight edge in bitmap coordinates (y downwards), stored top end first, with the direction
// it ran in: +1 downwards, -1 upwards.
struct Edge {
    double top_x, top_y, bottom_x, bottom_y;
    int direction;

    double x_at(double y) const { return top_x + (bottom_x - top_x) * (y - top_y) / (bottom_y - top_y); }
};

// A pixel count from a length: rounded up, at least 1, at most the u32 range (NaN gives 1).
std::uint32_t pixel_count(double length) {
    const double rounded = std::ceil(length);
    if (!(rounded >= 1.0)) return 1;
    if (rounded >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(rounded);
}

// Turns the outline steps of the glyphs, each at its pen position, into straight edges.
class EdgeBuilder {
public:
    EdgeBuilder(double x_scale, double y_scale, double baseline)
        : x_scale_(x_scale), y_scale_(y_scale), baseline_(baseline) {}

    void add_outline(const std::vector<OutlineStep>& steps, double pen) {
        for (const OutlineStep& step : steps) {
            switch (step.kind) {
                case OutlineStepKind::Move: current_ = start_ = place(step.points[0], pen); break;
                case OutlineStepKind::Line: line_to(place(step.points[0], pen)); break;
                case OutlineStepKind::Quadratic:
                    quadratic_to(place(step.points[0], pen), place(step.points[1], pen));
                    break;
                case OutlineStepKind::Cubic:
                    cubic_to(place(step.points[0], pen), place(step.points[1], pen), place(step.points[2], pen));
                    break;
                case OutlineStepKind::Close: line_to(start_); break;
            }
        }
    }

    std::vector<Edge> take() { return std::move(edges_); }

private:
    Point place(const OutlinePoint& p, double pen) const {
        return {(p.x + pen) * x_scale_, baseline_ - p.y * y_scale_};
    }

    void line_to(Point to) {
        const Point from = current_;
        current_ = to;
        if (std::fabs(to.y - from.y) <= kFlatEdge) return;
        if (from.y < to.y) edges_.push_back(Edge{from.x, from.y, to.x, to.y, +1});
        else edges_.push_back(Edge{to.x, to.y, from.x, from.y, -1});
    }

    void quadratic_to(Point control, Point to) {
        const Point from = current_;
        for (int i = 1; i <= kQuadraticPieces; ++i) {
            const double t = static_cast<double>(i) / kQuadraticPieces, u = 1.0 - t;
            const double a = u * u, b = 2 * u * t, c = t * t;
            line_to({a * from.x + b * control.x + c * to.x, a * from.y + b * control.y + c * to.y});
        }
    }

    void cubic_to(Point control1, Point control2, Point to) {
        const Point from = current_;
        for (int i = 1; i <= kCubicPieces; ++i) {
            const double t = static_cast<double>(i) / kCubicPieces, u = 1.0 - t;
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            line_to({a * from.x + b * control1.x + c * control2.x + d * to.x,
                     a * from.y + b * control1.y + c * control2.y + d * to.y});
        }
    }

    double x_scale_, y_scale_, baseline_;
    Point current_, start_;
    std::vector<Edge> edges_;
};

// Fills the edges by the non-zero winding rule, one sample line per row through the middle of
// the row. Edges are taken up as the sample line reaches their top and let go past their bottom,
// so each row looks only at the edges it can cross.
void fill_edges(std::vector<Edge> edges, TextRunBitmap& bitmap) {
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.top_y < b.top_y; });
    struct Crossing {
        double x;
        int direction;
    };
    std::vector<const Edge*> active;
    std::vector<Crossing> crossings;
    std::size_t next = 0;
    const double width = bitmap.width;
    for (std::uint32_t row = 0; row < bitmap.height; ++row) {
        const double y = row + 0.5;
        while (next < edges.size() && edges[next].top_y <= y) active.push_back(&edges[next++]);
        std::erase_if(active, [y](const Edge* e) { return e->bottom_y <= y; });
        crossings.clear();
        for (const Edge* e : active) crossings.push_back({e->x_at(y), e->direction});
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        std::uint8_t* line = bitmap.pixels.data() + std::size_t{row} * bitmap.width;
        int winding = 0;
        for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].direction;
            if (winding == 0) continue;
            const double from = std::round(std::max(crossings[i].x, 0.0));
            const double to = std::min(width, std::round(std::min(crossings[i + 1].x, width)));
            if (to > from) std::fill(line + static_cast<std::size_t>(from), line + static_cast<std::size_t>(to), 255);
        }
    }
}

struct PlacedGlyph {
    std::uint32_t glyph;
    double pen;
};

}  // namespace

std::optional<TextRunBitmap> rasterize_text_run(const FontFace& face, std::string_view text, double size, double scale,
                                                double stretch) {
    const auto view = FontProgramView::open_sfnt(face.data);
    if (!view) return std::nullopt;
    const SfntFaceValues values = view->sfnt_values();
    const double m = size * scale / std::max<double>(view->units_per_em(), 1.0);
    const double mx = stretch * m;
    const double ascent = std::max<double>(values.ascender, 1.0) * m;

    TextRunBitmap bitmap;
    bitmap.height = pixel_count(ascent + std::max<double>(-values.descender, 0.0) * m);
    bitmap.baseline = pixel_count(ascent);
    if (!(ascent >= 1.0)) bitmap.baseline = ascent > 0.0 ? 1 : 0;

    // Glyphs and pen positions first, so that a mask too large is refused before any outline
    // is walked.
    std::vector<PlacedGlyph> glyphs;
    double pen = 0.0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::optional<std::uint32_t> glyph = view->unicode_glyph(detail::next_code_point(text, pos));
        if (!glyph) return std::nullopt;
        glyphs.push_back({*glyph, pen});
        pen += view->horizontal_advance(*glyph).value_or(0);
    }
    bitmap.width = pixel_count(pen * mx);
    if (bitmap.width > kMaxTextRunSide || bitmap.height > kMaxTextRunSide ||
        std::uint64_t{bitmap.width} * bitmap.height > kMaxTextRunBytes)
        return std::nullopt;

    EdgeBuilder builder(mx, m, bitmap.baseline);
    for (const PlacedGlyph& placed : glyphs)
        if (const auto outline = view->glyph_outline(placed.glyph)) builder.add_outline(*outline, placed.pen);
    bitmap.pixels.assign(std::size_t{bitmap.width} * bitmap.height, 0);
    fill_edges(builder.take(), bitmap);
    return bitmap;
}

}  // namespace velkora::pdf
