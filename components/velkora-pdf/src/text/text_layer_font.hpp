#pragma once
// The objects of the text layer's font, made once per document.

#include <expected>
#include <string_view>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object_id.hpp"
#include "velkora-pdf/text_layer.hpp"

namespace velkora::pdf {
class PdfDocument;
}

namespace velkora::pdf::detail {

// The document's Type0 font VelkoraGlyphLess: the id in its `text_layer_font` slot, or, when the
// slot is empty, six new objects (font program, descriptor, CID-to-glyph map, descendant font,
// ToUnicode map, Type0 font) whose Type0 id then fills the slot. The slot's lock is not held
// while the objects are made. A failure leaves the objects made so far unreferenced and the
// slot empty. Error: EditFailed (compression, object numbers).
std::expected<ObjectId, PdfError> text_layer_font(PdfDocument& doc);

using pdf::kTextLayerFontName;

}  // namespace velkora::pdf::detail
