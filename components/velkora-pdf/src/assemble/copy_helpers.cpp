/*
 * Small conversions used when building a document: text to PDF string bytes, outline items to new
 * page numbers, and a rectangle to an array.
 */
#include <cstdint>
#include <unordered_map>

#include "velkora-pdf/copier.hpp"

namespace velkora::pdf {

namespace {

void append_utf16be_unit(std::uint32_t unit, std::string& out) {
    out.push_back(static_cast<char>(unit >> 8));
    out.push_back(static_cast<char>(unit & 0xFF));
}

// The code point of the valid UTF-8 sequence at text[i]; advances i past it.
std::uint32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Keeps the payload bits of the lead byte. For E2 82 AC the length is 3, the mask 0x0F leaves
    // 2, and the two following bytes bring it to 0x20AC. There is no bounds check, so the sequence
    // must be complete.
    std::uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    return code;
}

}  // namespace

std::string encode_text_string(std::string_view text) {
    bool ascii = true;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(text);

    // Invalid sequences become U+FFFD first, so the walk below meets only valid UTF-8.
    const std::string valid = to_utf8_lossy(text);
    // The byte order mark FE FF tells readers that the string is UTF-16BE.
    std::string out = "\xFE\xFF";
    // An upper bound: no UTF-8 byte yields more than two output bytes.
    out.reserve(2 + 2 * valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        const std::uint32_t code = next_code_point(valid, i);
        if (code > 0xFFFF) {
            // Code points above U+FFFF need a surrogate pair: U+1F600 gives offset 0xF600, hence
            // D83D and DE00.
            const std::uint32_t offset = code - 0x10000;
            append_utf16be_unit(0xD800 + (offset >> 10), out);
            append_utf16be_unit(0xDC00 + (offset & 0x3FF), out);
        } else {
            append_utf16be_unit(code, out);
        }
    }
    return out;
}

std::vector<OutlineItem> remap_outline_items(const std::vector<OutlineItem>& items, const PageMap& page_map) {
    std::vector<OutlineItem> remapped;
    for (const OutlineItem& item : items) {
        OutlineItem copy;
        copy.title = item.title;
        // Children go first because their survival decides whether a parent without a mapped page
        // is kept. Such a parent stays as a heading with no page; an item with neither page nor
        // children is dropped.
        copy.children = remap_outline_items(item.children, page_map);
        if (item.page) {
            if (const auto found = page_map.find(*item.page); found != page_map.end()) {
                copy.page = found->second;
            }
        }
        if (copy.page || !copy.children.empty()) remapped.push_back(std::move(copy));
    }
    return remapped;
}

// Corners are written in the order given, without sorting them.
PdfObject rect_array(const PdfRect& rect) {
    return PdfObject::make_array({PdfObject::make_real(rect.x0), PdfObject::make_real(rect.y0),
                                  PdfObject::make_real(rect.x1), PdfObject::make_real(rect.y1)});
}

}  // namespace velkora::pdf
