#include "workbook.hpp"

#include <fmt/format.h>

#include <charconv>

#include "part_reading.hpp"

namespace velkora::compare::spreadsheet {
namespace {

using detail::element_text;
using detail::parse_index;
using detail::read_xml;
using detail::rich_text;

constexpr std::string_view kWorkbookPart = "xl/workbook.xml";
constexpr std::string_view kWorkbookRelations = "xl/_rels/workbook.xml.rels";
constexpr std::string_view kOleSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::string_view kOdsMimeType = "application/vnd.oasis.opendocument.spreadsheet";

using Error = std::unexpected<std::string>;

// The member a relationship target of a workbook part names: relative to "xl/" unless it starts
// with "/"; "." and ".." segments resolved.
std::string resolve_target(std::string_view target) {
    std::string path = target.starts_with('/') ? std::string(target.substr(1)) : fmt::format("xl/{}", target);
    std::vector<std::string> segments;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& segment : segments) out += (out.empty() ? "" : "/") + segment;
    return out;
}

struct Relationship {
    std::string type;
    std::string member;
};

std::expected<std::map<std::string, Relationship>, std::string> read_relationships(
    const office::ZipArchive& archive) {
    std::map<std::string, Relationship> relationships;
    if (!archive.contains(kWorkbookRelations)) return relationships;
    auto part = read_xml(archive, kWorkbookRelations);
    if (!part) return Error(std::move(part.error()));
    for (const pugi::xml_node& node : (*part)->root().children()) {
        if (office::local_name(node.name()) != "Relationship") continue;
        auto id = (*part)->attribute(node, "Id");
        auto type = (*part)->attribute(node, "Type");
        auto target = (*part)->attribute(node, "Target");
        auto mode = (*part)->attribute(node, "TargetMode");
        for (const auto* read : {&id, &type, &target, &mode})
            if (!*read) return Error(std::move(read->error()));
        if (!*id || !*target || (*mode && **mode == "External")) continue;
        relationships[**id] = {type->value_or(""), resolve_target(**target)};
    }
    return relationships;
}

// The member of the first relationship of this type, else the usual member when it exists.
std::optional<std::string> part_of_type(const office::ZipArchive& archive,
                                        const std::map<std::string, Relationship>& relationships,
                                        std::string_view type_suffix, std::string_view usual) {
    for (const auto& [id, relationship] : relationships)
        if (relationship.type.ends_with(type_suffix)) return relationship.member;
    if (archive.contains(usual)) return std::string(usual);
    return std::nullopt;
}

std::expected<std::vector<std::string>, std::string> read_shared_strings(const office::ZipArchive& archive,
                                                                        const std::string& member) {
    auto part = read_xml(archive, member);
    if (!part) return Error(std::move(part.error()));
    std::vector<std::string> strings;
    for (const pugi::xml_node& item : (*part)->root().children()) {
        if (office::local_name(item.name()) != "si") continue;
        auto text = rich_text(**part, item);
        if (!text) return Error(std::move(text.error()));
        strings.push_back(std::move(*text));
    }
    return strings;
}

std::expected<CellStyles, std::string> read_styles(const office::ZipArchive& archive, const std::string& member) {
    auto part = read_xml(archive, member);
    if (!part) return Error(std::move(part.error()));
    const office::XmlPart& styles = **part;
    std::map<std::uint64_t, bool> custom;  // format id -> shows a date
    for (const pugi::xml_node& format : office::child_named(styles.root(), "numFmts").children()) {
        if (office::local_name(format.name()) != "numFmt") continue;
        auto id = styles.attribute(format, "numFmtId");
        auto code = styles.attribute(format, "formatCode");
        if (!id) return Error(std::move(id.error()));
        if (!code) return Error(std::move(code.error()));
        if (const auto number = parse_index(*id)) custom[*number] = is_date_format_code(code->value_or(""));
    }
    CellStyles out;
    for (const pugi::xml_node& xf : office::child_named(styles.root(), "cellXfs").children()) {
        if (office::local_name(xf.name()) != "xf") continue;
        auto id = styles.attribute(xf, "numFmtId");
        if (!id) return Error(std::move(id.error()));
        const std::uint64_t format = parse_index(*id).value_or(0);
        const auto found = custom.find(format);
        out.is_date.push_back(found != custom.end() ? found->second : is_builtin_date_format(format));
    }
    return out;
}

}  // namespace

std::expected<Workbook, std::string> Workbook::open(std::string_view bytes) {
    if (bytes.starts_with(kOleSignature)) return Error("книги формата XLS не читаются");
    auto archive = office::ZipArchive::open(bytes);
    if (!archive) return Error("формат книги не распознан");
    if (!archive->contains(kWorkbookPart)) {
        if (archive->contains("xl/workbook.bin")) return Error("книги формата XLSB не читаются");
        const auto mime = archive->read("mimetype");
        if (mime && mime->starts_with(kOdsMimeType)) return Error("книги формата ODS не читаются");
        return Error("формат книги не распознан");
    }
    Workbook workbook(std::move(*archive));
    if (auto read = workbook.read_parts(); !read) return Error(std::move(read.error()));
    return workbook;
}

std::expected<void, std::string> Workbook::read_parts() {
    auto relationships = read_relationships(archive_);
    if (!relationships) return Error(std::move(relationships.error()));
    auto part = read_xml(archive_, kWorkbookPart);
    if (!part) return Error(std::move(part.error()));
    const office::XmlPart& book = **part;
    for (const pugi::xml_node& sheet : office::child_named(book.root(), "sheets").children()) {
        if (office::local_name(sheet.name()) != "sheet") continue;
        auto name = book.attribute(sheet, "name");
        auto id = book.attribute(sheet, "id");
        if (!name) return Error(std::move(name.error()));
        if (!id) return Error(std::move(id.error()));
        if (!*name) continue;
        std::string member;
        if (*id) {
            const auto found = relationships->find(**id);
            if (found != relationships->end()) {
                if (!found->second.type.ends_with("/worksheet")) continue;
                member = found->second.member;
            }
        }
        if (sheet_parts_.contains(**name)) continue;
        names_.push_back(**name);
        sheet_parts_.emplace(**name, std::move(member));
    }
    if (const auto strings = part_of_type(archive_, *relationships, "/sharedStrings", "xl/sharedStrings.xml")) {
        auto read = read_shared_strings(archive_, *strings);
        if (!read) return Error(std::move(read.error()));
        shared_strings_ = std::move(*read);
    }
    if (const auto styles = part_of_type(archive_, *relationships, "/styles", "xl/styles.xml")) {
        auto read = read_styles(archive_, *styles);
        if (!read) return Error(std::move(read.error()));
        styles_ = std::move(*read);
    }
    return {};
}

}  // namespace velkora::compare::spreadsheet
