// The main failures of every reader come back with their kind, whatever the cause's text says.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-compare/docx.hpp"
#include "velkora-compare/spreadsheet.hpp"

#include "workbook_builder.hpp"
#include "zip_builder.hpp"

namespace velkora::compare {
namespace {

using testing::make_zip;
using testing::record;
using testing::u32;
using testing::wide;

// In the allocation table this value marks an unused sector; in a directory entry it means no
// sibling or no child.
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;

// One entry of a compound file's directory: its name, its type (5 the root, 2 a stream), its
// child, and where its sectors start and how many bytes it holds.
std::string directory_entry(const std::u16string& name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
                            std::uint32_t size) {
    // The zero fill also ends the name and leaves the fields not set below at zero. A name may
    // have at most 31 units, since the 32nd would take the place of its terminator and a longer
    // one would run into the length at byte 64.
    std::string entry(128, '\0');
    for (std::size_t i = 0; i < name.size(); ++i) {
        entry[i * 2] = static_cast<char>(name[i] & 0xFF);
        entry[i * 2 + 1] = static_cast<char>(name[i] >> 8);
    }
    // The length is in bytes and counts the terminating zero: "Workbook" gives (8 + 1) * 2 = 18.
    const auto length = static_cast<std::uint16_t>((name.size() + 1) * 2);
    entry[64] = static_cast<char>(length & 0xFF);
    entry[65] = static_cast<char>(length >> 8);
    entry[66] = static_cast<char>(type);
    entry[67] = 1;  // black
    // Left sibling, right sibling and child, in that order. Twelve bytes replace twelve, so the
    // later offsets stay where they are.
    entry.replace(68, 12, u32(kFree) + u32(kFree) + u32(child));
    entry.replace(116, 4, u32(start));
    entry.replace(120, 4, u32(size));
    return entry;
}

// An OLE compound file of 512-byte sectors: the allocation table, the directory, and, when
// `stream` is not empty, one stream "Workbook" holding it (padded to whole sectors; at least 4096
// bytes, so that it lies in the sectors themselves).
std::string compound_file(const std::string& stream) {
    // Rounded up to whole sectors: 4096 bytes take 8, and an empty stream takes none.
    const std::size_t sectors = (stream.size() + 511) / 512;
    std::string header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(16, '\0');
    // The length is given because the text holds zero bytes and would otherwise end at the first.
    // Among these fields are the sector shifts: 9 for sectors of 512 bytes, 6 for mini sectors of
    // 64.
    header += std::string("\x3E\x00\x03\x00\xFE\xFF\x09\x00\x06\x00", 10) + std::string(6, '\0');
    // One allocation table sector, the directory at sector 1, and 4096 as the size below which a
    // stream would lie in mini sectors. There is no mini table and no further list of table
    // sectors, hence the two chain ends.
    header += u32(0) + u32(1) + u32(1) + u32(0) + u32(4096) + u32(kEndOfChain) + u32(0) + u32(kEndOfChain) + u32(0);
    // The first of 109 slots that name the allocation table's sectors: it is sector 0. The other
    // 108 stay free and bring the header to exactly 512 bytes, where sector 0 begins.
    header += u32(0);
    for (int i = 1; i < 109; ++i) header += u32(kFree);

    // Sector 0 is the table itself, under its own marker, and sector 1 is the directory, a chain
    // of one.
    std::string table = u32(0xFFFFFFFD) + u32(kEndOfChain);
    // The stream's piece i lies in sector i + 2, so its link is i + 3. Eight pieces fill sectors 2
    // to 9, and the entry of sector 9 ends the chain. One table sector has 128 entries, so the
    // stream may take at most 126 sectors.
    for (std::size_t i = 0; i < sectors; ++i)
        table += u32(i + 1 < sectors ? static_cast<std::uint32_t>(i + 3) : kEndOfChain);
    while (table.size() < 512) table += u32(kFree);

    // The child is an index into the directory: entry 1 is the stream. The root has no mini
    // stream, so a stream under 4096 bytes could not be found through it.
    std::string directory = directory_entry(u"Root Entry", 5, stream.empty() ? kFree : 1, kEndOfChain, 0);
    if (!stream.empty())
        directory += directory_entry(u"Workbook", 2, kFree, 2, static_cast<std::uint32_t>(stream.size()));
    while (directory.size() < 512) directory += directory_entry(u"", 0, kFree, 0, 0);

    std::string body = stream;
    body.resize(sectors * 512, '\0');
    // Sectors are numbered from the end of the header, so this order has to match the numbers
    // written above: table 0, directory 1, stream from 2.
    return header + table + directory + body;
}

// A ZIP archive of one member that declares 129 MiB: refused before a byte is inflated.
std::string declared_too_large(const std::string& member) {
    // 129 * 2^20 is 135266304 bytes, one MiB past the limit that the expected messages name.
    return testing::make_deflated_zip(member, testing::deflate_run(' ', 16), std::uint32_t{129} << 20);
}

// The text stops after "sheet1." so that a test can add "xml" or "bin" and the closing markup.
const std::string kRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "worksheet\" Target=\"worksheets/sheet1.";

struct KindCase {
    std::string name;
    std::string bytes;
    SourceErrorKind kind;
    std::string cause;  // how the cause starts
};

// Spreadsheets of each format go in under the name b.xlsx, so the format has to be told from the
// bytes.
void expect_kinds(const std::vector<KindCase>& cases, bool docx) {
    for (const KindCase& c : cases) {
        auto read = docx ? read_docx_text("d.docx", c.bytes, false, false)
                         : read_spreadsheet("b.xlsx", c.bytes, false, false);
        // A case that reads without an error ends this function, as there is no error to look at,
        // and the cases after it are not run.
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(static_cast<int>(read.error().kind), static_cast<int>(c.kind))
            << c.name << ": " << read.error().cause;
        // Only the start is compared, because some causes go on with details such as a byte
        // offset.
        EXPECT_TRUE(read.error().cause.starts_with(c.cause)) << c.name << ": " << read.error().cause;
    }
}

TEST(SourceErrorKinds, Docx) {
    std::string damaged = make_zip({{"word/document.xml", "<w:document>crc</w:document>", true}});
    // The letters can be found only because this member lies in the archive unpacked. Changing one
    // keeps the sizes and the structure intact, so nothing but the checksum disagrees.
    damaged[damaged.find("crc")] = 'C';
    expect_kinds(
        {
            {"not a ZIP", "PK but no archive", SourceErrorKind::ArchiveUnreadable, "docx: это не ZIP-архив"},
            {"a ZIP cut short", make_zip({{"word/document.xml", "<w:document/>"}}).substr(0, 40),
             SourceErrorKind::ArchiveUnreadable, "docx: "},
            {"no main part", make_zip({{"xl/workbook.xml", "<workbook/>"}}), SourceErrorKind::MissingPart,
             "docx: нет word/document.xml"},
            {"broken XML", testing::make_docx("<w:p><w:r><w:t>x</w:r></w:t></w:p>"), SourceErrorKind::MalformedXml,
             "XML word/document.xml, байт "},
            {"an unknown entity", testing::make_docx("<w:p><w:r><w:t>&nbsp;</w:t></w:r></w:p>"),
             SourceErrorKind::MalformedXml, "XML word/document.xml: неизвестная ссылка"},
            {"a CRC that does not match", damaged, SourceErrorKind::Damaged, "docx: контрольная сумма не совпала"},
            {"a part over the limit", declared_too_large("word/document.xml"), SourceErrorKind::TooLarge,
             "docx: часть word/document.xml больше 128 МиБ"},
        },
        true);
}

TEST(SourceErrorKinds, Xlsx) {
    // The sheet's rId1 leads through kRelationships to worksheets/sheet1.xml, a part that the
    // archive does not hold.
    const std::string book = std::string("<workbook xmlns:r=\"") + testing::kRel +
                             "\"><sheets><sheet name=\"Лист1\" r:id=\"rId1\"/></sheets></workbook>";
    // Bytes that are no ZIP count as an unknown format here, while the DOCX reader calls them an
    // unreadable archive. Cells without a reference are still named in the message, the first one
    // as A1.
    expect_kinds(
        {
            {"not a ZIP", "Cannot be a workbook", SourceErrorKind::UnknownFormat, "xlsx: формат книги не распознан"},
            {"a ZIP of no workbook", make_zip({{"word/document.xml", "<w:document/>"}}), SourceErrorKind::UnknownFormat,
             "xlsx: формат книги не распознан"},
            {"no sheet part",
             make_zip({{"xl/workbook.xml", book},
                       {"xl/_rels/workbook.xml.rels", kRelationships + "xml\"/></Relationships>"}}),
             SourceErrorKind::MissingPart, "xlsx, лист «Лист1»: нет части xl/worksheets/sheet1.xml"},
            {"broken XML", make_zip({{"xl/workbook.xml", "<workbook><sheets>"}}), SourceErrorKind::MalformedXml,
             "xlsx: XML xl/workbook.xml, байт "},
            {"an unreadable number", testing::make_xlsx({{"Лист1", "<row><c><v>x</v></c></row>"}}),
             SourceErrorKind::Damaged, "xlsx, лист «Лист1»: ячейка A1: число «x» не читается"},
            {"a shared string that is not there", testing::make_xlsx({{"Лист1", "<row><c t=\"s\"><v>5</v></c></row>"}}),
             SourceErrorKind::Damaged, "xlsx, лист «Лист1»: ячейка A1: общей строки «5» нет"},
            {"a part over the limit", declared_too_large("xl/workbook.xml"), SourceErrorKind::TooLarge,
             "xlsx: часть xl/workbook.xml больше 128 МиБ"},
        },
        false);
}

TEST(SourceErrorKinds, Ods) {
    const std::string float_cell =
        "<table:table table:name=\"Т\"><table:table-row><table:table-cell "
        "office:value-type=\"float\" office:value=\"x\"/></table:table-row></table:table>";
    // 1000000 rows of 16384 cells are 16384000000 cells, against a limit of 2000000.
    const std::string repeated =
        "<table:table table:name=\"Т\"><table:table-row table:number-rows-repeated=\"1000000\">"
        "<table:table-cell office:value-type=\"float\" office:value=\"1\" "
        "table:number-columns-repeated=\"16384\"/></table:table-row></table:table>";
    const std::string mimetype = "application/vnd.oasis.opendocument.spreadsheet";
    // The cut archive has lost the directory at its end, so it is not even known as ODS. The
    // mimetype member alone is enough for that, which is why the next case reports the lack of
    // content.xml.
    expect_kinds(
        {
            {"an archive cut short", testing::make_ods(float_cell).substr(0, 100), SourceErrorKind::UnknownFormat,
             "xlsx: формат книги не распознан"},
            {"no content part", make_zip({{"mimetype", mimetype, true}}), SourceErrorKind::MissingPart,
             "xlsx: нет части content.xml"},
            {"broken XML", make_zip({{"mimetype", mimetype, true}, {"content.xml", "<x"}}),
             SourceErrorKind::MalformedXml, "xlsx: XML content.xml, байт "},
            {"an unreadable number", testing::make_ods(float_cell), SourceErrorKind::Damaged,
             "xlsx, лист «Т»: ячейка A1: число «x» не читается"},
            {"repeats past the cell limit", testing::make_ods(repeated), SourceErrorKind::TooLarge,
             "xlsx, лист «Т»: в листе больше 2000000 ячеек"},
        },
        false);
}

TEST(SourceErrorKinds, Xlsb) {
    // Type 0x9C is 156 in decimal, the number that the message for a sheet record too short names.
    const std::string sheet = record(0x9C, u32(0) + u32(1) + wide("rId1") + wide("Sheet"));
    // The single byte "x" is a record type with no length after it. The cell record of type 0x05
    // holds its column and style and then one byte, where a number takes eight.
    expect_kinds(
        {
            {"no sheet part",
             make_zip({{"xl/workbook.bin", sheet},
                       {"xl/_rels/workbook.bin.rels", kRelationships + "bin\"/></Relationships>"}}),
             SourceErrorKind::MissingPart, "xlsx, лист «Sheet»: нет части xl/worksheets/sheet1.bin"},
            {"broken relationships", make_zip({{"xl/workbook.bin", sheet}, {"xl/_rels/workbook.bin.rels", "<R"}}),
             SourceErrorKind::MalformedXml, "xlsx: XML xl/_rels/workbook.bin.rels, байт "},
            {"a record cut short", make_zip({{"xl/workbook.bin", "x"}}), SourceErrorKind::Damaged,
             "xlsx: часть xl/workbook.bin обрывается"},
            {"a sheet record too short", make_zip({{"xl/workbook.bin", record(0x9C, u32(0))}}),
             SourceErrorKind::Damaged, "xlsx: часть xl/workbook.bin: запись 156 не читается"},
            {"a cell record too short", testing::make_xlsb(record(0x05, u32(0) + u32(0) + "\x01")),
             SourceErrorKind::Damaged, "xlsx, лист «Лист1»: ячейка A1 не читается"},
            {"a part over the limit", declared_too_large("xl/workbook.bin"), SourceErrorKind::TooLarge,
             "xlsx: часть xl/workbook.bin больше 128 МиБ"},
        },
        false);
}

// A BIFF8 workbook stream: the workbook's BOF record, then a sheet record (BOUNDSHEET) whose
// name of 200 characters runs past its 8 bytes.
const std::string kBadSheetRecord = [] {
    // A BOF record: type 0x0809, length 16, version 0x0600 and 0x0005 for the workbook globals.
    // The zeros fill the body up to its 16 bytes.
    std::string stream = std::string("\x09\x08\x10\x00\x00\x06\x05\x00", 8) + std::string(12, '\0');
    // Type 0x0085, length 8. The body is the sheet's offset, two bytes of state and type, the
    // count 0xC8 = 200 and the flags, so no byte is left for the name.
    stream += std::string("\x85\x00\x08\x00", 4) + u32(0) + std::string("\x00\x00\xC8\x00", 4);
    stream += std::string("\x0A\x00\x00\x00", 4);  // EOF
    // At 4096 bytes the stream reaches the header's limit and is looked up in ordinary sectors,
    // the only kind compound_file writes.
    stream.resize(4096, '\0');
    return stream;
}();

TEST(SourceErrorKinds, Xls) {
    // The first header is a full 512 bytes, so its zero fields are at fault and not its length.
    // The second file is well formed but has an empty root, which is a lack of the workbook and
    // not damage.
    expect_kinds(
        {
            {"a compound file header of zeros",
             std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + std::string(504, '\0'), SourceErrorKind::Damaged,
             "xlsx: файл OLE повреждён"},
            {"a compound file without a workbook", compound_file(""), SourceErrorKind::MissingPart,
             "xlsx: в файле нет книги"},
            {"a sheet record whose name runs past it", compound_file(kBadSheetRecord), SourceErrorKind::Damaged,
             "xlsx: книга XLS повреждена"},
        },
        false);
}

}  // namespace
}  // namespace velkora::compare
