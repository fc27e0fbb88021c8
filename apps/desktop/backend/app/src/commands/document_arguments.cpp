// Readers of the arguments that name documents and of the rule of a split.

#include "velkora-app/commands/document_arguments.hpp"

#include <fmt/format.h>

#include "velkora-app/commands/command.hpp"

namespace velkora {
namespace {

std::unexpected<JsonError> shape_error(std::string text) {
    return std::unexpected<JsonError>(JsonError{JsonErrorKind::Shape, std::move(text)});
}

// The message names both what was found and what was expected; the value itself is described by
// describe_json.
std::unexpected<JsonError> invalid_type(const Json& value, std::string_view expected) {
    return shape_error(fmt::format("invalid type: {}, expected {}", describe_json(value), expected));
}

// A page number or count, read as the command layer reads an integer argument.
std::expected<std::uint64_t, JsonError> read_count(const Json& value) {
    // Going through read_argument makes nested numbers follow the same rules as top-level integer
    // arguments. The std::get relies on ArgType::Integer yielding std::uint64_t.
    auto read = read_argument(ArgType::Integer, &value);
    if (!read) return std::unexpected<JsonError>(std::move(read.error()));
    return std::get<std::uint64_t>(*read);
}

// Only the shape is judged: [2, 5] gives the pair 2 and 5, while [2] and [2, 5, 7] fail on their
// length before any number is read.
std::expected<std::pair<std::uint64_t, std::uint64_t>, JsonError> read_range(const Json& value) {
    if (!value.is_array()) return invalid_type(value, "a tuple of size 2");
    if (value.size() != 2)
        return shape_error(fmt::format("invalid length {}, expected a tuple of size 2", value.size()));
    auto from = read_count(value[0]);
    if (!from) return std::unexpected<JsonError>(std::move(from.error()));
    auto to = read_count(value[1]);
    if (!to) return std::unexpected<JsonError>(std::move(to.error()));
    return std::pair{*from, *to};
}

// The first bad element ends the reading and the ranges collected so far are dropped. An empty
// array gives a rule without ranges, not an error.
std::expected<SplitRule, JsonError> read_ranges(const Json& value) {
    if (!value.contains("ranges")) return shape_error("missing field `ranges`");
    const Json& ranges = value.at("ranges");
    if (!ranges.is_array()) return invalid_type(ranges, "a sequence");
    SplitRule rule;
    rule.kind = SplitRule::Kind::Ranges;
    for (const Json& element : ranges) {
        auto range = read_range(element);
        if (!range) return std::unexpected<JsonError>(std::move(range.error()));
        rule.ranges.push_back(*range);
    }
    return rule;
}

}  // namespace

// The "kind" text chooses the alternative: kind "document" with id 7 gives DocumentSource{7}, and
// kind "file" with a path gives FileSource. Keys that the chosen kind does not use are ignored.
std::expected<SourceDto, JsonError> deserialize_source_dto(const Json& value) {
    if (!value.is_object()) return invalid_type(value, "internally tagged enum SourceDto");
    if (!value.contains("kind")) return shape_error("missing field `kind`");
    const Json& kind = value.at("kind");
    if (!kind.is_string()) return invalid_type(kind, "variant identifier");
    const std::string tag = kind.get<std::string>();
    if (tag == "document") {
        if (!value.contains("id")) return shape_error("missing field `id`");
        const Json& id = value.at("id");
        if (const auto number = json_unsigned(id)) return DocumentSource{*number};
        // An integer that did not fit u64 gets a message with its value, so -1 is reported as an
        // invalid value. A fraction or a string is reported as an invalid type instead.
        if (id.is_number_integer())
            return shape_error(fmt::format("invalid value: integer `{}`, expected u64", id.get<std::int64_t>()));
        return invalid_type(id, "u64");
    }
    if (tag == "file") {
        if (!value.contains("path")) return shape_error("missing field `path`");
        const Json& path = value.at("path");
        if (!path.is_string()) return invalid_type(path, "a string");
        return FileSource{path.get<std::string>()};
    }
    return shape_error(fmt::format("unknown variant `{}`, expected `document` or `file`", tag));
}

// "ranges" has its own reader; once other tags are turned down, the rest of the function deals
// with "every" alone. For example, kind "every" with size 10 gives a rule whose size is 10.
std::expected<SplitRule, JsonError> read_split_rule(const Json& value) {
    if (!value.is_object()) return invalid_type(value, "internally tagged enum SplitRule");
    if (!value.contains("kind")) return shape_error("missing field `kind`");
    const Json& kind = value.at("kind");
    if (!kind.is_string()) return invalid_type(kind, "variant identifier");
    const std::string tag = kind.get<std::string>();
    if (tag == "ranges") return read_ranges(value);
    if (tag != "every") return shape_error(fmt::format("unknown variant `{}`, expected `every` or `ranges`", tag));
    if (!value.contains("size")) return shape_error("missing field `size`");
    auto size = read_count(value.at("size"));
    if (!size) return std::unexpected<JsonError>(std::move(size.error()));
    // Only the size is set. The kind stays as SplitRule initialises it, so this branch relies on
    // that default meaning "every".
    SplitRule rule;
    rule.size = *size;
    return rule;
}

}  // namespace velkora
