/*
 * Turns the members of an office ZIP archive into what the workbook readers use: raw bytes, parsed
 * XML, element texts and a map of relationships. XML reading goes through read_xml, which gets its
 * bytes from read_member, so a missing member is worded the same way for both. The map that
 * read_relationships builds is meant for part_of_type, which picks from it the member to open
 * next. Nothing is kept between calls, and read failures travel back as SourceReadError values.
 */
#include "part_reading.hpp"

#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"

#include "source_failure.hpp"
#include "workbook.hpp"

namespace velkora::compare::spreadsheet::detail {

std::expected<std::string, SourceReadError> read_member(const office::ZipArchive& archive, std::string_view member) {
    auto bytes = archive.read(member);
    if (bytes) return std::move(*bytes);
    // A missing part gets a new phrase that names the member; errors of another kind go on as the
    // archive worded them.
    if (bytes.error().kind == SourceErrorKind::MissingPart)
        return source_failure(SourceErrorKind::MissingPart, fmt::format("нет части {}", member));
    return std::unexpected<SourceReadError>(std::move(bytes.error()));
}

std::expected<std::unique_ptr<office::XmlPart>, SourceReadError> read_xml(const office::ZipArchive& archive,
                                                                          std::string_view member) {
    auto bytes = read_member(archive, member);
    if (!bytes) return std::unexpected<SourceReadError>(std::move(bytes.error()));
    return office::XmlPart::parse(std::move(*bytes), member);
}

namespace {

// The member a relationship target of a workbook part names: relative to "xl/" unless it starts
// with "/"; "." and ".." segments resolved.
std::string resolve_target(std::string_view target) {
    // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", while "/xl/styles.xml" just
    // loses its slash, since the members are looked up without a leading one.
    std::string path = target.starts_with('/') ? std::string(target.substr(1)) : fmt::format("xl/{}", target);
    std::vector<std::string> segments;
    // With `<=` the last round may start at path.size(), where substr gives an empty segment that
    // is dropped; `start = end + 1` then ends the loop.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            // A ".." with nothing left to remove is ignored, so the result stays inside the
            // archive: "xl/../../a.xml" gives "a.xml".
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

}  // namespace

std::expected<std::map<std::string, Relationship>, SourceReadError> read_relationships(
    const office::ZipArchive& archive, std::string_view member) {
    std::map<std::string, Relationship> relationships;
    // An absent relationship member is no error: with an empty map, part_of_type falls back to the
    // usual member names.
    if (!archive.contains(member)) return relationships;
    VELKORA_TRY(auto part, read_xml(archive, member));
    for (const pugi::xml_node& node : part->root().children()) {
        if (office::local_name(node.name()) != "Relationship") continue;
        auto id = part->attribute(node, "Id");
        auto type = part->attribute(node, "Type");
        auto target = part->attribute(node, "Target");
        auto mode = part->attribute(node, "TargetMode");
        // All four reads are checked before one of them is dereferenced below.
        for (const auto* read : {&id, &type, &target, &mode})
            if (!*read) return std::unexpected(std::move(read->error()));
        // An entry without an id cannot be looked up, one without a target names no part, and an
        // external target lies outside the archive.
        if (!*id || !*target || (*mode && **mode == "External")) continue;
        // A repeated id keeps its last entry. A missing type is stored as an empty text, which
        // ends with no non-empty suffix.
        relationships[**id] = {type->value_or(""), resolve_target(**target)};
    }
    return relationships;
}

std::optional<std::string> part_of_type(const office::ZipArchive& archive,
                                        const std::map<std::string, Relationship>& relationships,
                                        std::string_view type_suffix, std::string_view usual) {
    // The map is ordered by id as text, so "rId10" is tried before "rId2". A match is returned
    // without asking whether the archive has that member; the read that follows then fails with
    // MissingPart instead of trying the usual name.
    for (const auto& [id, relationship] : relationships)
        if (relationship.type.ends_with(type_suffix)) return relationship.member;
    if (archive.contains(usual)) return std::string(usual);
    return std::nullopt;
}

std::expected<std::string, SourceReadError> element_text(const office::XmlPart& part, const pugi::xml_node& node) {
    std::string out;
    for (const pugi::xml_node& child : node.children()) {
        // Child elements are passed over, and text that they split into several nodes is joined in
        // document order.
        if (child.type() != pugi::node_pcdata) continue;
        auto text = part.text(child.value());
        if (!text) return std::unexpected<SourceReadError>(std::move(text.error()));
        out += *text;
    }
    return out;
}

std::expected<std::string, SourceReadError> rich_text(const office::XmlPart& part, const pugi::xml_node& item) {
    std::string out;
    for (const pugi::xml_node& child : item.children()) {
        const std::string_view name = office::local_name(child.name());
        pugi::xml_node text_node;
        if (name == "t") text_node = child;
        // Phonetic runs have another element name, so they match neither test and text_node stays
        // null.
        if (name == "r") text_node = office::child_named(child, "t");
        if (!text_node) continue;
        auto text = element_text(part, text_node);
        if (!text) return std::unexpected<SourceReadError>(std::move(text.error()));
        out += *text;
    }
    // Decoding waits until the runs are joined, so an escape split between two runs is still seen
    // whole. A null or empty item gives an empty string.
    return decode_ooxml_escapes(out);
}

std::optional<std::uint64_t> parse_index(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::uint64_t value = 0;
    const auto parsed = std::from_chars(text->data(), text->data() + text->size(), value);
    // The end pointer must be reached: "12" gives 12, while "12a", " 12", "-1", an empty text and
    // a number beyond 64 bits give none.
    if (parsed.ec != std::errc() || parsed.ptr != text->data() + text->size()) return std::nullopt;
    return value;
}

}  // namespace velkora::compare::spreadsheet::detail
