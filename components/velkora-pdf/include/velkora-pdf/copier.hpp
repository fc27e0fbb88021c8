#pragma once
// Copying objects from one document into another, and the small conversions that the composing
// operations (merge, extraction, page import) use around it.

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velkora-pdf/object.hpp"
#include "velkora-pdf/object_id.hpp"
#include "velkora-pdf/outline_item.hpp"

namespace velkora::pdf {

// Source page id to target page id.
using PageMap = std::unordered_map<ObjectId, ObjectId>;

// The bytes of a PDF text string for a UTF-8 text: the bytes themselves when all are ASCII,
// otherwise FE FF and the text in UTF-16BE (surrogate pairs above U+FFFF). Invalid UTF-8 is
// encoded as U+FFFD.
std::string encode_text_string(std::string_view text);

// The outline carried over to copied pages: an entry whose page is in `page_map` points to the
// mapped page; an entry without a mapped page stays, without a destination, only when one of its
// remapped children is left. Titles are copied unchanged.
std::vector<OutlineItem> remap_outline_items(const std::vector<OutlineItem>& items,
                                             const PageMap& page_map);

// A rectangle (x0, y0, x1, y1) as an array of four reals.
PdfObject rect_array(const std::array<double, 4>& rect);

}  // namespace velkora::pdf
