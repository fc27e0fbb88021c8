/*
 * Wraps pugixml for the parts of an office archive: XmlPart owns the bytes and the tree parsed in
 * place over them, and the free functions find elements by name without regard to the namespace
 * prefix. parse leaves character references as they stand in the tree. text and attribute resolve
 * them on reading, so an unknown reference becomes an error instead of passing silently into the
 * text.
 */
#include "xml_part.hpp"

#include <charconv>
#include <cstring>

#include <fmt/format.h>

#include "velkora-compare/text.hpp"
#include "velkora-expected/try.hpp"

#include "source_failure.hpp"

namespace velkora::compare::office {
namespace {

// The text of pugixml's parse statuses.
std::string_view status_text(pugi::xml_parse_status status) {
    // Called for failed parses; statuses not named here share the general message.
    switch (status) {
        case pugi::status_end_element_mismatch: return "закрывающий тег не совпадает с открывающим";
        case pugi::status_no_document_element: return "нет корневого элемента";
        case pugi::status_out_of_memory: return "не хватило памяти";
        case pugi::status_bad_pi: return "неверная инструкция обработки";
        case pugi::status_bad_comment: return "неверный комментарий";
        case pugi::status_bad_cdata: return "неверный раздел CDATA";
        case pugi::status_bad_doctype: return "неверное объявление типа документа";
        case pugi::status_bad_pcdata: return "неверный текст";
        case pugi::status_bad_attribute: return "неверный атрибут";
        case pugi::status_bad_end_element: return "неверный закрывающий тег";
        default: return "неверная разметка";
    }
}

// The character a reference names: "amp", "#38", "#x26"; none when it names none.
std::optional<char32_t> referenced_character(std::string_view name) {
    if (name == "amp") return U'&';
    if (name == "lt") return U'<';
    if (name == "gt") return U'>';
    if (name == "quot") return U'"';
    if (name == "apos") return U'\'';
    // What is left must be numeric, with "#" and at least one more character.
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t value = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    // The number must use up all the digits, so "38z" after the "#" is refused, as is a value too
    // large for 32 bits. For "#x26" the digits "26" are read in base 16 and give 38, the
    // ampersand.
    if (digits.empty() || parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) return std::nullopt;
    // Zero, the surrogates and values above 0x10FFFF are not usable characters and must not reach
    // append_utf8.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(value);
}

// The first characters of a reference, for the message.
std::string_view reference_head(std::string_view reference) {
    std::size_t offset = 0;
    // Cuts after at most 16 whole characters, so the message stays short even when a missing
    // semicolon makes the reference run to the end of the text.
    for (int i = 0; i < 16 && offset < reference.size(); ++i) next_code_point(reference, offset);
    return reference.substr(0, offset);
}

}  // namespace

std::expected<std::unique_ptr<XmlPart>, SourceReadError> XmlPart::parse(std::string bytes, std::string_view name) {
    std::unique_ptr<XmlPart> part(new XmlPart);
    // Set first, because error() puts the name into its message.
    part->name_ = std::string(name);
    if (!is_valid_utf8(bytes)) return std::unexpected(part->error("текст не в UTF-8"));
    // The tree points into this buffer, so the bytes move to their final place before parsing. The
    // part itself lives on the heap and is handed on by pointer; a short string keeps its
    // characters inside the object, and moving that object would leave the tree dangling.
    part->bytes_ = std::move(bytes);
    // The one flag keeps text nodes of pure white space, which pugixml drops otherwise; a space
    // alone in its element would be lost and two words would run together. Leaving out the escape
    // flag keeps references raw for text().
    const pugi::xml_parse_result result = part->document_.load_buffer_inplace(
        part->bytes_.data(), part->bytes_.size(), pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!result) {
        const auto kind = result.status == pugi::status_out_of_memory ? SourceErrorKind::NoMemory
                                                                      : SourceErrorKind::MalformedXml;
        return source_failure(kind,
                              fmt::format("XML {}, байт {}: {}", name, result.offset, status_text(result.status)));
    }
    return part;
}

SourceReadError XmlPart::error(std::string_view what) const {
    return {SourceErrorKind::MalformedXml, fmt::format("XML {}: {}", name_, what)};
}

// Copies the stretches between references and replaces each reference by its character. In
// "a&amp;b" the ampersand is at 1 and the semicolon at 5, so "amp" is looked up, "&" is added and
// reading goes on at 6. The result is not scanned again, so "&amp;lt;" gives "&lt;".
std::expected<std::string, SourceReadError> XmlPart::text(const char* raw) const {
    const std::string_view source(raw);
    std::string out;
    out.reserve(source.size());
    for (std::size_t at = 0; at < source.size();) {
        const std::size_t amp = source.find('&', at);
        // Without another ampersand the count is huge and substr clips it to the rest of the text.
        out.append(source.substr(at, amp - at));
        if (amp == std::string_view::npos) break;
        const std::size_t semicolon = source.find(';', amp);
        const std::string_view reference = source.substr(
            amp, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - amp + 1);
        const auto character = semicolon == std::string_view::npos
                                   ? std::nullopt
                                   : referenced_character(source.substr(amp + 1, semicolon - amp - 1));
        if (!character) {
            return std::unexpected(error(fmt::format("неизвестная ссылка «{}»", reference_head(reference))));
        }
        append_utf8(out, *character);
        at = semicolon + 1;
    }
    return out;
}

// The first attribute with this local name wins, whatever its prefix. An absent attribute gives an
// empty optional, which differs from one present with an empty value; a bad reference gives an
// error.
std::expected<std::optional<std::string>, SourceReadError> XmlPart::attribute(const pugi::xml_node& node,
                                                                              std::string_view local) const {
    for (const pugi::xml_attribute& attribute : node.attributes()) {
        if (local_name(attribute.name()) != local) continue;
        VELKORA_TRY(auto value, text(attribute.value()));
        return std::optional<std::string>(std::move(value));
    }
    return std::optional<std::string>();
}

// "w:p" gives "p". The result is a view into the argument, so it must not outlive the characters
// passed in.
std::string_view local_name(const char* qualified) {
    const std::string_view name(qualified);
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Looks at direct children only and returns the first match, or a null node that tests as false.
pugi::xml_node child_named(const pugi::xml_node& node, std::string_view local) {
    for (const pugi::xml_node& child : node.children())
        if (child.type() == pugi::node_element && local_name(child.name()) == local) return child;
    return {};
}

}  // namespace velkora::compare::office
