#pragma once
// One XML part of an office file, parsed whole with pugixml. No document type definition is
// read and no external entity is loaded; the text keeps every white-space run; references are
// unescaped here, not by the parser, so that an unknown entity is an error instead of text.
// The bytes must be UTF-8. Errors carry Russian phrases naming the part.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "velkora-compare/source_error.hpp"

namespace velkora::compare::office {

class XmlPart {
public:
    // Error: MalformedXml (NoMemory when the parser could not allocate), "XML {name}, байт
    // {offset}: {what}", or "XML {name}: текст не в UTF-8".
    static std::expected<std::unique_ptr<XmlPart>, SourceReadError> parse(std::string bytes, std::string_view name);

    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    const pugi::xml_node root() const { return document_.document_element(); }
    const std::string& name() const { return name_; }

    // MalformedXml, "XML {name}: {what}".
    SourceReadError error(std::string_view what) const;

    // The text of a character-data node (or of an attribute value) with its references
    // unescaped: the five predefined entities and character references. Error: the part's
    // error for an unknown or unterminated reference or a character reference that names no
    // character.
    std::expected<std::string, SourceReadError> text(const char* raw) const;

    // The unescaped value of the attribute with this local name; none when it is absent.
    std::expected<std::optional<std::string>, SourceReadError> attribute(const pugi::xml_node& node,
                                                                         std::string_view local) const;

private:
    XmlPart() = default;
    std::string bytes_;
    std::string name_;
    pugi::xml_document document_;
};

// The part of a qualified name after its last ":"; the whole name when there is none.
std::string_view local_name(const char* qualified);

// The first child element with this local name; an empty node when there is none.
pugi::xml_node child_named(const pugi::xml_node& node, std::string_view local);

}  // namespace velkora::compare::office
