#pragma once
// Reading eSCL documents with pugixml: element names by their local name (any prefix), the text
// of the first element of a name, unsigned numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace velkora::scanning {

// The element name without its namespace prefix.
std::string_view local_name(const pugi::xml_node& node);

// Calls visit(element) for `element` and every element inside it, in document order, without
// recursion (a document from the network may nest deeply); a visit that answers true ends the
// walk. Answers the element that ended it, or an empty node.
template <class Visit>
pugi::xml_node visit_elements(const pugi::xml_node& element, const Visit& visit) {
    if (element.type() == pugi::node_element && visit(element)) return element;
    for (pugi::xml_node node = element.first_child(); node;) {
        if (node.type() == pugi::node_element && visit(node)) return node;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != element && !node.next_sibling()) node = node.parent();
        if (node == element) break;
        node = node.next_sibling();
    }
    return {};
}

// The first element named `local` at or inside `element`, in document order; empty when none.
pugi::xml_node first_element(const pugi::xml_node& element, std::string_view local);

// The text of the first element named `local` at or inside `element`: the content of its first
// child when that is character data, trimmed; none otherwise.
std::optional<std::string> xml_child_text(const pugi::xml_node& element, std::string_view local);

// The text as an unsigned 32-bit decimal number, a leading "+" allowed; none for anything else.
std::optional<std::uint32_t> read_u32(std::string_view text);

// Parses a document, refusing a document type declaration. Error: the reader's description.
std::optional<std::string> load_xml(pugi::xml_document& document, std::string_view text);

}  // namespace velkora::scanning
