#pragma once
// Reading the XML parts of a workbook: members as parsed parts, texts of elements and rich
// strings, numbers of attributes.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-expected/try.hpp"

#include "office/xml_part.hpp"
#include "office/zip_archive.hpp"

namespace velkora::compare::spreadsheet::detail {

// The member's bytes. Errors: MissingPart, "нет части {member}"; the archive's.
std::expected<std::string, SourceReadError> read_member(const office::ZipArchive& archive, std::string_view member);

// The member parsed as XML. Errors: MissingPart, "нет части {member}"; the archive's or the
// parser's.
std::expected<std::unique_ptr<office::XmlPart>, SourceReadError> read_xml(const office::ZipArchive& archive,
                                                                          std::string_view member);

// The unescaped character data directly inside the element.
std::expected<std::string, SourceReadError> element_text(const office::XmlPart& part, const pugi::xml_node& node);

// The text of a rich string (a shared string item or an inline string): its own text element
// and those of its runs, without the phonetic runs, with the "_xHHHH_" escapes decoded.
std::expected<std::string, SourceReadError> rich_text(const office::XmlPart& part, const pugi::xml_node& item);

// One relationship of a workbook part: its type and the member it names.
struct Relationship {
    std::string type;
    std::string member;
};

// The relationships of a part's relationship member `member` by their ids (none when it is
// absent); external targets are left out.
std::expected<std::map<std::string, Relationship>, SourceReadError> read_relationships(
    const office::ZipArchive& archive, std::string_view member);

// The member of the first relationship of this type, else the usual member when it exists.
std::optional<std::string> part_of_type(const office::ZipArchive& archive,
                                        const std::map<std::string, Relationship>& relationships,
                                        std::string_view type_suffix, std::string_view usual);

// Reads with `read` the part that the first relationship of this type names (else the usual
// member) into `out`; leaves `out` as it is when there is no such part.
template <typename Value, typename Read>
std::expected<void, SourceReadError> read_related_part(const office::ZipArchive& archive,
                                                       const std::map<std::string, Relationship>& relationships,
                                                       std::string_view type_suffix, std::string_view usual,
                                                       Read&& read, Value& out) {
    const std::optional<std::string> member = part_of_type(archive, relationships, type_suffix, usual);
    if (!member) return {};
    VELKORA_TRY(auto value, read(archive, *member));
    out = std::move(value);
    return {};
}

// A whole number written in decimal digits, nothing else.
std::optional<std::uint64_t> parse_index(const std::optional<std::string>& text);

}  // namespace velkora::compare::spreadsheet::detail
