#include "part_reading.hpp"

#include <fmt/format.h>

#include <charconv>

#include "workbook.hpp"

namespace velkora::compare::spreadsheet::detail {

using Error = std::unexpected<std::string>;

std::expected<std::unique_ptr<office::XmlPart>, std::string> read_xml(const office::ZipArchive& archive,
                                                                     std::string_view member) {
    auto bytes = archive.read(member);
    if (!bytes) {
        if (bytes.error().failure == office::MemberFailure::Missing)
            return Error(fmt::format("нет части {}", member));
        return Error(std::move(bytes.error().text));
    }
    return office::XmlPart::parse(std::move(*bytes), member);
}

std::expected<std::string, std::string> element_text(const office::XmlPart& part, const pugi::xml_node& node) {
    std::string out;
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() != pugi::node_pcdata) continue;
        auto text = part.text(child.value());
        if (!text) return Error(std::move(text.error()));
        out += *text;
    }
    return out;
}

std::expected<std::string, std::string> rich_text(const office::XmlPart& part, const pugi::xml_node& item) {
    std::string out;
    for (const pugi::xml_node& child : item.children()) {
        const std::string_view name = office::local_name(child.name());
        pugi::xml_node text_node;
        if (name == "t") text_node = child;
        if (name == "r") text_node = office::child_named(child, "t");
        if (!text_node) continue;
        auto text = element_text(part, text_node);
        if (!text) return Error(std::move(text.error()));
        out += *text;
    }
    return decode_ooxml_escapes(out);
}

std::optional<std::uint64_t> parse_index(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::uint64_t value = 0;
    const auto parsed = std::from_chars(text->data(), text->data() + text->size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != text->data() + text->size()) return std::nullopt;
    return value;
}

}  // namespace velkora::compare::spreadsheet::detail
