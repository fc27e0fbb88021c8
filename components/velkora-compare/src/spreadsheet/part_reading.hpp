#pragma once
// Reading the XML parts of a workbook: members as parsed parts, texts of elements and rich
// strings, numbers of attributes.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "office/xml_part.hpp"
#include "office/zip_archive.hpp"

namespace velkora::compare::spreadsheet::detail {

// The member parsed as XML. Errors: "нет части {member}", the archive's or the parser's text.
std::expected<std::unique_ptr<office::XmlPart>, std::string> read_xml(const office::ZipArchive& archive,
                                                                     std::string_view member);

// The unescaped character data directly inside the element.
std::expected<std::string, std::string> element_text(const office::XmlPart& part, const pugi::xml_node& node);

// The text of a rich string (a shared string item or an inline string): its own text element
// and those of its runs, without the phonetic runs, with the "_xHHHH_" escapes decoded.
std::expected<std::string, std::string> rich_text(const office::XmlPart& part, const pugi::xml_node& item);

// A whole number written in decimal digits, nothing else.
std::optional<std::uint64_t> parse_index(const std::optional<std::string>& text);

}  // namespace velkora::compare::spreadsheet::detail
