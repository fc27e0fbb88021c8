/*
 * Recognises the format of a workbook held in memory, hands it to the matching reader and
 * implements the reader for XLSX. Workbook::open looks at the content and calls one of the open
 * functions; for XLSX, open_listed builds an XlsxFormat and runs read_parts, which lists the
 * sheets and loads the shared strings and styles. Sheets themselves are parsed later, each time
 * sheet_range is called. That call depends on the state read_parts has filled, so read_parts must
 * come first.
 */
#include "workbook.hpp"

#include <charconv>

#include <fmt/format.h>

#include "part_reading.hpp"
#include "source_failure.hpp"

namespace velkora::compare::spreadsheet {
namespace {

using detail::element_text;
using detail::parse_index;
using detail::read_xml;
using detail::rich_text;

// The presence of this member also tells Workbook::open that an archive is XLSX.
constexpr std::string_view kWorkbookPart = "xl/workbook.xml";
constexpr std::string_view kWorkbookRelations = "xl/_rels/workbook.xml.rels";
constexpr std::string_view kOleSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::string_view kOdsMimeType = "application/vnd.oasis.opendocument.spreadsheet";

std::expected<std::vector<std::string>, SourceReadError> read_shared_strings(const office::ZipArchive& archive,
                                                                             const std::string& member) {
    auto part = read_xml(archive, member);
    if (!part) return std::unexpected<SourceReadError>(std::move(part.error()));
    std::vector<std::string> strings;
    for (const pugi::xml_node& item : (*part)->root().children()) {
        if (office::local_name(item.name()) != "si") continue;
        auto text = rich_text(**part, item);
        if (!text) return std::unexpected<SourceReadError>(std::move(text.error()));
        // Cells name a shared string by its position, so an item with empty text must be stored
        // too; skipping it would shift the strings after it.
        strings.push_back(std::move(*text));
    }
    return strings;
}

std::expected<CellStyles, SourceReadError> read_styles(const office::ZipArchive& archive, const std::string& member) {
    auto part = read_xml(archive, member);
    if (!part) return std::unexpected<SourceReadError>(std::move(part.error()));
    const office::XmlPart& styles = **part;
    // The custom formats are collected first, because the cell formats below refer to them by id.
    CustomFormats custom;
    for (const pugi::xml_node& format : office::child_named(styles.root(), "numFmts").children()) {
        if (office::local_name(format.name()) != "numFmt") continue;
        auto id = styles.attribute(format, "numFmtId");
        auto code = styles.attribute(format, "formatCode");
        if (!id) return std::unexpected<SourceReadError>(std::move(id.error()));
        if (!code) return std::unexpected<SourceReadError>(std::move(code.error()));
        // A format without a readable id is left out, as no cell format could name it; an id given
        // twice keeps its last code.
        if (const auto number = parse_index(*id)) custom[*number] = number_shown_by_code(code->value_or(""));
    }
    std::vector<std::uint64_t> formats;
    for (const pugi::xml_node& xf : office::child_named(styles.root(), "cellXfs").children()) {
        if (office::local_name(xf.name()) != "xf") continue;
        auto id = styles.attribute(xf, "numFmtId");
        if (!id) return std::unexpected<SourceReadError>(std::move(id.error()));
        // The "s" attribute of a cell is an index into this list, so an entry without a readable
        // id still takes its place, with format 0. With the ids 0, 14 and 164, s="1" means the
        // built-in date format 14 and s="2" the custom format 164.
        formats.push_back(parse_index(*id).value_or(0));
    }
    return CellStyles::of(formats, custom);
}

// The XML workbook: its parts' members, shared strings and styles.
class XlsxFormat final : public WorkbookFormat {
public:
    // The reader takes the archive over, because sheets are read from it long after opening.
    explicit XlsxFormat(office::ZipArchive archive) : archive_(std::move(archive)) {}
    std::expected<std::vector<std::string>, SourceReadError> read_parts();
    std::expected<SheetRange, SourceReadError> sheet_range(std::string_view name) const override {
        const auto found = sheet_parts_.find(name);
        if (found == sheet_parts_.end()) return source_failure(SourceErrorKind::MissingPart, "такого листа нет");
        // read_parts stores an empty member for a sheet whose relationship it did not find. The
        // sheet is still listed, and the failure shows up when it is read, so the other sheets
        // stay usable.
        if (found->second.empty()) return source_failure(SourceErrorKind::MissingPart, "часть листа не указана");
        return xlsx_sheet_range(archive_, found->second, shared_strings_, styles_);
    }

private:
    office::ZipArchive archive_;
    // The transparent comparator lets sheet_range look up a string_view without building a string.
    std::map<std::string, std::string, std::less<>> sheet_parts_;  // name -> member
    // Filled once by read_parts; cells of type "s" in all sheets index it.
    std::vector<std::string> shared_strings_;
    CellStyles styles_;
};

std::expected<std::vector<std::string>, SourceReadError> XlsxFormat::read_parts() {
    // Read before the workbook part, since the sheets there name their members through
    // relationship ids.
    auto relationships = detail::read_relationships(archive_, kWorkbookRelations);
    if (!relationships) return std::unexpected<SourceReadError>(std::move(relationships.error()));
    auto part = read_xml(archive_, kWorkbookPart);
    if (!part) return std::unexpected<SourceReadError>(std::move(part.error()));
    const office::XmlPart& book = **part;
    std::vector<std::string> names;
    for (const pugi::xml_node& sheet : office::child_named(book.root(), "sheets").children()) {
        if (office::local_name(sheet.name()) != "sheet") continue;
        auto name = book.attribute(sheet, "name");
        auto id = book.attribute(sheet, "id");
        if (!name) return std::unexpected<SourceReadError>(std::move(name.error()));
        if (!id) return std::unexpected<SourceReadError>(std::move(id.error()));
        if (!*name) continue;
        std::string member;
        if (*id) {
            const auto found = relationships->find(**id);
            if (found != relationships->end()) {
                // Chart and dialog sheets have other relationship types and hold no cells, so they
                // are not listed.
                if (!found->second.type.ends_with("/worksheet")) continue;
                member = found->second.member;
            }
        }
        // Sheets are asked for by name, so of two with the same name the first is kept. The test
        // stands before both insertions to keep the list and the map in step.
        if (sheet_parts_.contains(**name)) continue;
        names.push_back(**name);
        sheet_parts_.emplace(**name, std::move(member));
    }
    // A workbook without text may have no such part; the vector then stays empty, and a cell that
    // refers to a shared string is refused as damaged.
    if (auto read = detail::read_related_part(archive_, *relationships, "/sharedStrings", "xl/sharedStrings.xml",
                                              read_shared_strings, shared_strings_);
        !read)
        return std::unexpected<SourceReadError>(std::move(read.error()));
    // Without a styles part styles_ keeps its default, empty state.
    if (auto read = detail::read_related_part(archive_, *relationships, "/styles", "xl/styles.xml", read_styles,
                                              styles_);
        !read)
        return std::unexpected<SourceReadError>(std::move(read.error()));
    return names;
}

}  // namespace

std::expected<OpenedWorkbook, SourceReadError> open_xlsx(office::ZipArchive archive) {
    // open_listed returns the reader after read_parts has succeeded, so no caller gets one whose
    // strings and styles are not loaded.
    return open_listed<XlsxFormat>(std::move(archive));
}

std::expected<Workbook, SourceReadError> Workbook::open(std::string_view bytes) {
    // The result starts as the error, so bytes that match no branch, such as plain text or a ZIP
    // archive of another kind, end as UnknownFormat.
    std::expected<OpenedWorkbook, SourceReadError> book = source_failure(SourceErrorKind::UnknownFormat,
                                                                         "формат книги не распознан");
    // The signature is compared first, so an OLE file is not tried as a ZIP archive.
    if (bytes.starts_with(kOleSignature)) {
        book = open_xls(bytes);
    } else if (auto archive = office::ZipArchive::open(bytes)) {
        if (archive->contains(kWorkbookPart)) {
            book = open_xlsx(std::move(*archive));
        } else if (archive->contains("xl/workbook.bin")) {
            book = open_xlsb(std::move(*archive));
        } else if (archive->read("mimetype").value_or("").starts_with(kOdsMimeType)) {
            // An archive without a "mimetype" compares as an empty text and does not get here. The
            // prefix test also accepts longer types, such as the one for spreadsheet templates,
            // which adds "-template".
            book = open_ods(std::move(*archive));
        }
    }
    // Once a format is chosen its error is final: a damaged XLSX is reported as such and not tried
    // as another format.
    if (!book) return std::unexpected<SourceReadError>(std::move(book.error()));
    return Workbook(std::move(*book));
}

}  // namespace velkora::compare::spreadsheet
