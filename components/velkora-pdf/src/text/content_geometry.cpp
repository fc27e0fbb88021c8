/*
 * Matrix and box arithmetic for placing content on the page, with the readers that turn PDF arrays
 * into numbers and matrices.
 */
#include "velkora-pdf/content_interpreter.hpp"
#include "velkora-pdf/document.hpp"

#include "text/box_math.hpp"

namespace velkora::pdf {

// The result applies m first and n second: a shift by 10 followed by a scaling by 2 gives e = 20.
Matrix concat_matrix(const Matrix& m, const Matrix& n) {
    return Matrix{m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,       m.c * n.a + m.d * n.c,
                  m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

Box unit_square_bounds(const Matrix& m) {
    // All four corners are needed, since a rotation can make any of them the extreme. The quarter
    // turn 0 1 -1 0 0 0 gives the box from (-1, 0) to (0, 1).
    const Point corners[] = {
        {m.e, m.f}, {m.a + m.e, m.b + m.f}, {m.c + m.e, m.d + m.f}, {m.a + m.c + m.e, m.b + m.d + m.f}};
    Box box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const Point& p : corners) detail::include_point(box, p.x, p.y);
    return box;
}

std::vector<double> array_to_numbers(const PdfArray& items) {
    std::vector<double> numbers;
    numbers.reserve(items.size());
    // A non-number becomes 0 instead of being left out, so the other entries keep their positions.
    for (const PdfObject& item : items) numbers.push_back(object_as_number(item).value_or(0.0));
    return numbers;
}

Matrix form_matrix(const PdfDocument& document, const PdfDictionary& form) {
    if (const PdfObject* matrix = form.find("Matrix"))
        if (auto resolved = resolve_object(document, *matrix);
            resolved && resolved->array() && resolved->array()->size() == 6) {
            const auto v = array_to_numbers(*resolved->array());
            return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
        }
    // A matrix that is absent, unresolvable or not of six elements falls back to the default
    // without an error.
    return Matrix{};
}

}  // namespace velkora::pdf
