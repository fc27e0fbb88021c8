/*
 * Parses JSON text into a `Json` tree, and turns values back into text or into short descriptions
 * of their type. Both parse functions go through `parse_with`, which feeds the library's SAX
 * events to a fresh `StrictDomBuilder`. The builder grows the tree from the root along a stack of
 * open containers. A callback that returns false ends the parse, and the text it left in `error_`
 * becomes the caller's error.
 */
#include "velkora/json_text.hpp"

#include <fmt/format.h>

#include <vector>

namespace velkora {
namespace {

// Removes the "[json.exception.parse_error.101] " prefix of the library's messages.
std::string without_exception_prefix(std::string_view what) {
    if (!what.empty() && what.front() == '[') {
        if (const auto end = what.find("] "); end != std::string_view::npos) {
            what.remove_prefix(end + 2);
        }
    }
    return std::string(what);
}

// Builds the document like the library's own DOM reader, and refuses repeated keys and deep
// nesting.
class StrictDomBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit StrictDomBuilder(bool refuse_repeated_keys) : refuse_repeated_(refuse_repeated_keys) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return put(Json(v)); }
    bool string(string_t& v) { return put(Json(std::move(v))); }
    bool binary(binary_t& v) { return put(Json::binary(std::move(v))); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // The check sees keys whose values are already placed, since a key enters the object only when
    // its value arrives. Without it a repeated key overwrites: {"a":1,"a":2} ends as {"a":2}.
    bool key(string_t& k) {
        Json& object = *stack_.back();
        if (refuse_repeated_ && object.contains(k)) {
            error_ = fmt::format("duplicate key \"{}\"", k);
            return false;
        }
        pending_key_ = std::move(k);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        error_ = without_exception_prefix(ex.what());
        return false;
    }

    // Moves the tree out, so it can be called once, after a successful parse; a failed one may
    // leave a partial root.
    Json take() { return std::move(root_); }
    const std::string& error() const { return error_; }

private:
    // Places a finished value into the innermost container, or makes it the root.
    Json* place(Json&& value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        // A key is used up here before a nested object can set its own, so one pending key is
        // enough for every depth.
        Json& slot = parent[pending_key_];
        slot = std::move(value);
        return &slot;
    }

    bool put(Json&& value) {
        place(std::move(value));
        return true;
    }

    bool open(Json&& container) {
        // Tested before placing, so a refused container never joins the tree. Only open containers
        // count: a scalar inside the deepest allowed array still passes.
        if (stack_.size() >= kJsonMaxDepth) {
            error_ = fmt::format("nesting deeper than {} levels", kJsonMaxDepth);
            return false;
        }
        // The stack holds the address of the stored container, not of the moved argument. It stays
        // valid until the container closes, because only the innermost container grows meanwhile
        // and its parents stay untouched.
        stack_.push_back(place(std::move(container)));
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    bool refuse_repeated_;
    Json root_;
    std::vector<Json*> stack_;
    std::string pending_key_;
    std::string error_;
};

std::expected<Json, std::string> parse_with(std::string_view text, bool refuse_repeated) {
    // The library would skip a byte-order mark; JSON text has none.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::unexpected(std::string("syntax error: unexpected byte-order mark"));
    }
    StrictDomBuilder builder(refuse_repeated);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder);
    if (!ok) return std::unexpected(builder.error().empty() ? "malformed JSON" : builder.error());
    return builder.take();
}

// A template because `Json` and `nlohmann::json` are handled as separate types that share the
// `value_t` enumeration. Scalars show their value, so 5 gives "integer `5`"; containers give only
// their kind.
template <class J>
std::string describe(const J& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return fmt::format("boolean `{}`", value.template get<bool>() ? "true" : "false");
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.dump());
        case nlohmann::json::value_t::number_float:
            return fmt::format("floating point `{}`", value.dump());
        case nlohmann::json::value_t::string:
            // With `replace`, invalid UTF-8 becomes the replacement character; the default handler
            // would throw while a message is being built.
            return fmt::format("string {}", value.dump(-1, ' ', false,
                                                       nlohmann::json::error_handler_t::replace));
        case nlohmann::json::value_t::array:
            return "sequence";
        case nlohmann::json::value_t::object:
            return "map";
        default:
            return "byte array";
    }
}

}  // namespace

std::expected<Json, std::string> parse_json_strict(std::string_view text) {
    return parse_with(text, true);
}

std::expected<Json, std::string> parse_json(std::string_view text) {
    return parse_with(text, false);
}

// Indent -1 gives one compact line, and non-ASCII characters stay as they are. Invalid UTF-8 is
// replaced instead of throwing.
std::string dump_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dump_json(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::uint64_t> json_unsigned(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // The parser stores 5 as unsigned, but a value built in code from an int is signed, so a
    // signed 5 is accepted too. A signed -1 and the float 5.0 both give nullopt.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

std::string describe_json(const Json& value) { return describe(value); }
std::string describe_json(const nlohmann::json& value) { return describe(value); }

}  // namespace velkora
