/*
 * Assembles spreadsheet packages as byte strings, with nothing written to disk. The make_
 * functions build the XML or binary parts, collect them as ZipMember entries and pass them to
 * make_zip, which returns the finished archive. XLSB parts are put together from the small
 * encoders: u32, f64 and wide produce field bytes, and record puts the type and length in front of
 * a body. Caller text is inserted as given, so XML fragments and sheet names must already be
 * escaped, and XLSB cells must already be encoded records.
 */
#pragma once
// Workbooks made in memory for the tests of the spreadsheet reader: XLSX, ODS and XLSB packages
// and the records of XLSB parts.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zip_builder.hpp"

namespace velkora::compare::testing {

struct SheetPart {
    std::string name;
    std::string rows;  // the content of <sheetData>
};

inline constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A workbook of worksheets; `strings` and `styles` are the shared-string items and the
// styles part, left out when empty.
inline std::string make_xlsx(const std::vector<SheetPart>& sheets, const std::string& strings = "",
                             const std::string& styles = "", const std::string& extra_sheets = "") {
    // `book` and `rels` grow side by side in the loop below. Sheet i gets the number i + 1 in its
    // sheetId, its relationship id and its part name, so the first sheet is rId1 and sheet1.xml,
    // and the three always agree.
    std::string book = std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel + "\"><sheets>";
    std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::vector<ZipMember> members;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string id = "rId" + std::to_string(i + 1);
        book += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"" + id +
                "\"/>";
        rels += "<Relationship Id=\"" + id + "\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet" +
                std::to_string(i + 1) + ".xml\"/>";
        members.push_back({"xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                           std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData>" + sheets[i].rows +
                               "</sheetData></worksheet>"});
    }
    book += extra_sheets + "</sheets></workbook>";
    // This relationship is present in every workbook, whatever the sheets, so that an entry in
    // `extra_sheets` can refer to rIdChart. Its target starts with a slash, which makes it
    // absolute in the package, while the worksheet targets are relative to xl/.
    rels += "<Relationship Id=\"rIdChart\" Type=\"" + std::string(kRel) +
            "/chartsheet\" Target=\"/xl/chartsheets/sheet1.xml\"/></Relationships>";
    members.push_back({"xl/workbook.xml", book});
    members.push_back({"xl/_rels/workbook.xml.rels", rels});
    if (!strings.empty())
        members.push_back({"xl/sharedStrings.xml", std::string("<sst xmlns=\"") + kMain + "\">" + strings + "</sst>"});
    if (!styles.empty())
        members.push_back(
            {"xl/styles.xml", std::string("<styleSheet xmlns=\"") + kMain + "\">" + styles + "</styleSheet>"});
    return make_zip(members);
}

// An ODS package whose content.xml holds these tables, with this null date.
inline std::string make_ods(const std::string& tables, const std::string& null_date = "") {
    // With no null date the whole settings element is left out, rather than written with an empty
    // value.
    const std::string settings = null_date.empty()
                                     ? ""
                                     : "<table:calculation-settings><table:null-date table:date-value=\"" + null_date +
                                           "\"/></table:calculation-settings>";
    const std::string content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\">"
        "<office:body><office:spreadsheet>" +
        settings + tables + "</office:spreadsheet></office:body></office:document-content>";
    // The `true` stores the mimetype member uncompressed, and it comes first in the list:
    // OpenDocument wants it so, to let a reader recognise the type from the first bytes of the
    // package.
    return make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true}, {"content.xml", content}});
}

// One record of an XLSB part: its type and size in 7-bit groups, then the body.
inline std::string record(std::uint32_t type, const std::string& body) {
    std::string out;
    // The lowest seven bits go first, and the high bit marks that another byte follows. Type 0x9C
    // gives 0x1C with the high bit set, then 1, so the bytes are 9C 01. The do-while makes a zero
    // still take one byte, which the row header's type and an empty body rely on.
    const auto seven_bit = [&out](std::uint32_t value) {
        do {
            const auto group = static_cast<char>(value & 0x7F);
            value >>= 7;
            out += static_cast<char>(group | (value != 0 ? 0x80 : 0));
        } while (value != 0);
    };
    seven_bit(type);
    seven_bit(static_cast<std::uint32_t>(body.size()));
    return out + body;
}

// Four bytes, lowest first: 0x9C becomes 9C 00 00 00. The braces build the string from single
// characters, so zero bytes are kept.
inline std::string u32(std::uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>(v >> 24)};
}
// The bits of the double as eight bytes, low half first: 1.0 is 0x3FF0000000000000 and becomes 00
// 00 00 00 00 00 F0 3F.
inline std::string f64(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return u32(static_cast<std::uint32_t>(bits)) + u32(static_cast<std::uint32_t>(bits >> 32));
}
// An XLWideString of ASCII text.
inline std::string wide(const std::string& text) {
    std::string out = u32(static_cast<std::uint32_t>(text.size()));
    for (const char c : text) out += std::string{c, '\0'};
    return out;
}

// An XLSB package of one sheet "Лист1" whose part holds `cells` (records after one row header).
inline std::string make_xlsb(const std::string& cells, const std::string& strings = "",
                             const std::string& styles = "") {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // Built by hand since wide() cannot encode Cyrillic. The 5 is the number of UTF-16 units and
    // must change with the name; the first letter, U+041B, is written as 1B 04.
    std::string name = u32(5);
    for (const char16_t c : std::u16string(u"Лист1"))
        name += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    // The id here has to equal the relationship's Id below, as it is what leads from the sheet to
    // sheet1.bin.
    const std::string book = record(0x9C, u32(0) + u32(1) + wide("rId1") + name);
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
        rel +
        "/worksheet\" Target=\"worksheets/sheet1.bin\"/>"
        "</Relationships>";
    std::vector<ZipMember> members = {
        {"xl/workbook.bin", book},
        {"xl/_rels/workbook.bin.rels", rels},
        {"xl/worksheets/sheet1.bin", record(0x00, u32(0) + std::string(21, '\0')) + cells}};
    if (!strings.empty()) members.push_back({"xl/sharedStrings.bin", strings});
    if (!styles.empty()) members.push_back({"xl/styles.bin", styles});
    return make_zip(members);
}

}  // namespace velkora::compare::testing
