/*
 * Turns the text of an eSCL reply into values the scanner code can use. load_xml comes first and
 * fills the caller's document; lookups then walk that tree by local name, and read_u32 converts
 * the strings they find. The lookups answer none or an empty node when nothing fits, whereas
 * load_xml answers none on success and a message on failure.
 */
#include "scanning/escl_xml.hpp"

#include <charconv>

#include "velkora-app-base/text.hpp"

namespace velkora::scanning {

std::string_view local_name(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node first_element(const pugi::xml_node& element, std::string_view local) {
    return visit_elements(element, [local](const pugi::xml_node& node) { return local_name(node) == local; });
}

std::optional<std::string> xml_child_text(const pugi::xml_node& element, std::string_view local) {
    const pugi::xml_node found = first_element(element, local);
    if (!found) return std::nullopt;
    // Only the first child counts, so an element that is empty or opens with another element has
    // no text, even if text follows later.
    const pugi::xml_node first = found.first_child();
    if (!first || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata)) return std::nullopt;
    return std::string(trim_blanks(first.value()));
}

std::optional<std::uint32_t> read_u32(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both checks are needed: "4294967296" reports an overflow, while "12px" converts 12 without
    // an error but stops before the end.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string> load_xml(pugi::xml_document& document, std::string_view text) {
    // Comments and processing instructions stay nodes: an element that begins with one has no text.
    constexpr unsigned options = pugi::parse_default | pugi::parse_doctype | pugi::parse_comments | pugi::parse_pi;
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    if (!parsed) return std::string(parsed.description()) + " (байт " + std::to_string(parsed.offset) + ")";
    // The declaration shows up as a node only because parse_doctype is set; without that option
    // pugixml would skip it and this test would find nothing.
    for (const pugi::xml_node node : document.children())
        if (node.type() == pugi::node_doctype) return std::string("объявление DOCTYPE не допускается");
    if (!document.document_element()) return std::string("нет корневого элемента");
    return std::nullopt;
}

}  // namespace velkora::scanning
