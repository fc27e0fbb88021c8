// libFuzzer target: the content interpreter and page words on one page of a fixed document.
//
// The first byte chooses what the rest of the input becomes: the page's content stream; the
// content of a form XObject that the page paints several times, nested and recursively; or the
// /W array and /Differences of the page's fonts, shown by a fixed content stream.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_words.hpp"

namespace {

using namespace velkora::pdf;

// Builds a complete one-page PDF in memory around the input, loads it, extracts the text of page 0
// and traps if a glyph's operation index is out of range. Lengths and offsets are measured on the
// finished strings, so input that breaks an object's own syntax still leaves the cross-reference
// table pointing at the right places.
std::string stream(std::string_view dict, std::string_view data) {
    return fmt::format("<<{}/Length {}>>\nstream\n{}\nendstream", dict, data.size(), data);
}

// The array gives three texts for the 256 codes from 0100: 0100 becomes U+0410, and 0102 a
// surrogate pair, one character from two units. The one-byte code 41 becomes two letters.
constexpr std::string_view kToUnicode =
    "/CIDInit /ProcSet findresource begin 1 begincodespacerange <0000> <FFFF> endcodespacerange "
    "2 beginbfrange <0020> <007E> <0020> <0100> <01FF> [<0410> <0411> <D83DDE00>] endbfrange "
    "1 beginbfchar <41> <00660069> endbfchar end";

constexpr std::string_view kFixedContent =
    "BT /F1 12 Tf 72 700 Td (Hello World) Tj /F2 10 Tf <0041004200430100> Tj /F3 9 Tf (abc) Tj "
    "/F4 11 Tf [(AB) -300 (CD)] TJ ET q 100 0 0 100 0 0 cm /Im Do Q /Fm Do";

// The arguments go in unescaped, so a "]" or ">>" in widths or differences can close the array
// early and reshape the rest of the font object.
std::string document_bytes(std::string_view page_content, std::string_view form_content, std::string_view widths,
                           std::string_view differences) {
    std::map<int, std::string> objects;
    objects[1] = "<</Type/Catalog/Pages 2 0 R>>";
    objects[2] = "<</Type/Pages/Kids[3 0 R]/Count 1>>";
    objects[3] = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources 5 0 R>>";
    objects[4] = stream("", page_content);
    objects[5] =
        "<</Font<</F1 10 0 R/F2 11 0 R/F3 12 0 R/F4 13 0 R>>"
        "/XObject<</Im 20 0 R/Mk 21 0 R/Fm 30 0 R/Fn 31 0 R>>>>";
    objects[10] = fmt::format(
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/FirstChar 32/Widths[{}]"
        "/Encoding<</BaseEncoding/WinAnsiEncoding/Differences[{}]>>/ToUnicode 14 0 R>>",
        widths, differences);
    objects[11] = fmt::format(
        "<</Type/Font/Subtype/Type0/BaseFont/Wide/Encoding/Identity-H/ToUnicode 14 0 R"
        "/DescendantFonts[<</Subtype/CIDFontType2/DW 500/W[{}]/CIDToGIDMap 15 0 R>>]>>",
        widths);
    objects[12] = "<</Type/Font/Subtype/Type3/FontMatrix[0.001 0 0 0.001 0 0]/Widths[500]>>";
    objects[13] = fmt::format(
        "<</Type/Font/Subtype/TrueType/BaseFont/Symbolic"
        "/FontDescriptor<</Flags 4/Ascent 800/Descent -200>>/Encoding<</Differences[{}]>>>>",
        differences);
    objects[14] = stream("", kToUnicode);
    // The explicit length keeps the zero bytes, since the literal alone would end at the first
    // one. At two bytes per entry, CIDs 0 to 2 map to glyphs 1 to 3 and one odd byte is left over.
    objects[15] = stream("", std::string("\x00\x01\x00\x02\x00\x03\x01", 7));
    objects[20] = stream("/Subtype/Image/Width 1/Height 1/BitsPerComponent 8/ColorSpace/DeviceGray", "x");
    objects[21] = stream("/Subtype/Image/Width 1/Height 1/SMask 20 0 R", "x");
    objects[30] = stream(
        "/Subtype/Form/Matrix[1 0 0 1 10 10]/Resources<</Font<</F1 10 0 R>>"
        "/XObject<</Fm 30 0 R/Fn 31 0 R>>>>",
        form_content);
    // Fn paints Fm twice and Fm may paint Fn, so each round can double the work and only a limit
    // in the interpreter ends it. Fn has no Resources, so its names can resolve only through
    // whatever paints it.
    objects[31] = stream("/Subtype/Form/Matrix[0.5 0 0 0.5 0 0]", "/Fm Do /Fm Do BT /F1 8 Tf (n) Tj ET");

    std::string out = "%PDF-1.7\n";
    std::map<int, std::size_t> offsets;
    for (const auto& [number, body] : objects) {
        offsets[number] = out.size();
        out += fmt::format("{} 0 obj\n{}\nendobj\n", number, body);
    }
    const int size = objects.rbegin()->first + 1;
    const std::size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
    for (int n = 1; n < size; ++n) {
        // Unused numbers, such as 6 to 9, still need an entry, because a reader finds an object by
        // position. Each entry is exactly 20 bytes, counting the space before the newline.
        const auto it = offsets.find(n);
        out += it == offsets.end() ? "0000000000 00000 f \n" : fmt::format("{:010} 00000 n \n", it->second);
    }
    out += fmt::format("trailer\n<</Size {}/Root 1 0 R>>\nstartxref\n{}\n%%EOF\n", size, xref);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no selector byte, and size - 1 would wrap around.
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string bytes;
    switch (data[0] % 3) {
        case 0: bytes = document_bytes(rest, "BT /F1 9 Tf (form) Tj ET", "500 600", "65/A"); break;
        case 1: bytes = document_bytes("/Fm Do q 2 0 0 2 0 0 cm /Fm Do /Fn Do Q", rest, "500 600", "65/A"); break;
        default: bytes = document_bytes(kFixedContent, "/Fn Do", rest, rest); break;
    }
    auto document = load_pdf_document(std::move(bytes));
    if (!document) return 0;
    auto scan = extract_page_text(**document, 0);
    if (!scan) return 0;
    // Every glyph of every word lies in an operation of its owner.
    for (const PdfWord& word : scan->words)
        for (const GlyphLocation& glyph : word.glyphs) {
            // A glyph without an owner belongs to the page's own operations. An owner missing from
            // forms makes at() throw, which also ends the run as a crash.
            const auto& ops = glyph.owner ? scan->forms.at(*glyph.owner).ops : scan->ops;
            if (glyph.op_index >= ops.size()) __builtin_trap();
        }
    return 0;
}
