// The strict reader: the library's SAX parser feeding a DOM builder that applies the nesting limit
// and the rule for repeated keys.

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "velkora-json/json_text.hpp"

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

// Builds the document like the library's own DOM reader, refusing deep nesting and, where the
// reading says so, repeated keys.
template <class J>
class StrictDomBuilder {
public:
    using number_integer_t = typename J::number_integer_t;
    using number_unsigned_t = typename J::number_unsigned_t;
    using number_float_t = typename J::number_float_t;
    using string_t = typename J::string_t;
    using binary_t = typename J::binary_t;

    explicit StrictDomBuilder(const JsonReading& reading) : reading_(reading) {}

    bool null() { return put(J(nullptr)); }
    bool boolean(bool v) { return put(J(v)); }
    bool number_integer(number_integer_t v) { return put(J(v)); }
    bool number_unsigned(number_unsigned_t v) { return put(J(v)); }
    bool number_float(number_float_t v, const string_t&) { return put(J(v)); }
    bool string(string_t& v) { return put(J(std::move(v))); }
    bool binary(binary_t& v) { return put(J::binary(std::move(v))); }

    bool start_object(std::size_t) { return open(J::object()); }
    bool start_array(std::size_t) { return open(J::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& k) {
        const J& object = *levels_.back().container;
        if (object.contains(k) && repeats_at_top_level() == RepeatedKeys::Refuse) {
            error_ = {JsonErrorKind::RepeatedKey, fmt::format("duplicate key \"{}\"", k)};
            return false;
        }
        pending_key_ = std::move(k);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        error_ = {JsonErrorKind::Syntax, without_exception_prefix(ex.what())};
        return false;
    }

    J take() { return std::move(root_); }
    const std::optional<JsonError>& error() const { return error_; }

private:
    struct Level {
        J* container;
        JsonStep step;  // where the container lies in its parent
    };

    // The rule for the innermost open object.
    RepeatedKeys repeats_at_top_level() const {
        if (!reading_.repeated_keys_at) return reading_.repeated_keys;
        std::vector<JsonStep> path;
        path.reserve(levels_.size() - 1);
        for (std::size_t i = 1; i < levels_.size(); ++i) path.push_back(levels_[i].step);
        return reading_.repeated_keys_at(path);
    }

    // Where the next value goes in the innermost container.
    JsonStep next_step() const {
        if (levels_.empty()) return std::size_t{0};
        const J& parent = *levels_.back().container;
        if (parent.is_array()) return parent.size();
        return pending_key_;
    }

    // Places a finished value into the innermost container, or makes it the root.
    J* place(J&& value) {
        if (levels_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        J& parent = *levels_.back().container;
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        J& slot = parent[pending_key_];
        slot = std::move(value);
        return &slot;
    }

    bool put(J&& value) {
        place(std::move(value));
        return true;
    }

    bool open(J&& container) {
        if (levels_.size() >= reading_.max_depth) {
            error_ = {JsonErrorKind::TooDeep, fmt::format("nesting deeper than {} levels", reading_.max_depth)};
            return false;
        }
        JsonStep step = reading_.repeated_keys_at ? next_step() : JsonStep{};
        J* placed = place(std::move(container));
        levels_.push_back({placed, std::move(step)});
        return true;
    }

    bool close() {
        levels_.pop_back();
        return true;
    }

    const JsonReading& reading_;
    J root_;
    std::vector<Level> levels_;
    string_t pending_key_;
    std::optional<JsonError> error_;
};

// A Syntax error at the NUL byte at `at`, named by its line and column as the library names
// the place of its own errors.
std::unexpected<JsonError> nul_byte_error(std::string_view text, std::size_t at) {
    const std::string_view before = text.substr(0, at);
    const std::size_t line_start = before.rfind('\n');
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t column = line_start == std::string_view::npos ? at + 1 : at - line_start;
    return std::unexpected(
        JsonError{JsonErrorKind::Syntax,
                  fmt::format("parse error at line {}, column {}: syntax error - unexpected NUL byte", line, column)});
}

template <class J>
std::expected<J, JsonError> read_with(std::string_view text, const JsonReading& reading) {
    // The library would skip a byte-order mark; JSON text has none.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::unexpected(JsonError{JsonErrorKind::ByteOrderMark, "syntax error: unexpected byte-order mark"});
    }
    // The library takes a NUL byte for the end of the text and would drop what follows it; JSON
    // text holds none, not even in a string.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) return nul_byte_error(text, nul);
    StrictDomBuilder<J> builder(reading);
    const bool ok = J::sax_parse(text.begin(), text.end(), &builder);
    if (!ok) {
        return std::unexpected(builder.error().value_or(JsonError{JsonErrorKind::Syntax, "malformed JSON"}));
    }
    return builder.take();
}

}  // namespace

std::expected<Json, JsonError> read_json(std::string_view text, const JsonReading& reading) {
    return read_with<Json>(text, reading);
}

std::expected<nlohmann::json, JsonError> read_sorted_json(std::string_view text, const JsonReading& reading) {
    return read_with<nlohmann::json>(text, reading);
}

std::expected<Json, JsonError> parse_json_strict(std::string_view text) {
    static const JsonReading strict{kJsonMaxDepth, RepeatedKeys::Refuse, {}};
    return read_json(text, strict);
}

std::expected<Json, JsonError> parse_json(std::string_view text) {
    static const JsonReading last_wins{kJsonMaxDepth, RepeatedKeys::KeepLast, {}};
    return read_json(text, last_wins);
}

}  // namespace velkora
