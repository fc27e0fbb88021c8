#pragma once
// One command of the wire protocol: its name, kind, argument keys with their readers, whether it
// takes the application state, and its body.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "velkora-json/json_text.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/words/layer/text_style.hpp"
#include "velkora-work/ai_policy.hpp"
#include "velkora-work/scanning/scan_params.hpp"
#include "velkora-work/updates/update_info.hpp"

namespace velkora {

class Shell;
struct AppState;
struct CommandServices;

// Where the body runs: Sync on the calling (main) thread before the dispatcher returns; Async on
// the runtime's worker pool; Blocking on its blocking pool (bodies that wait on the network or on
// a person, such as a password prompt).
enum class CommandKind { Sync, Async, Blocking };

// A body's answer value: a JSON value, or JSON text the body has written itself (one value,
// compact as dump_json writes it), so that a large answer is never held as a tree of values.
// Every writer of a reply writes such text as it stands (append_answer_text); as a value it is
// discarded (is_discarded()), and a caller that reads it parses the text.
class CommandValue : public Json {
public:
    CommandValue(Json value = nullptr) : Json(std::move(value)) {}
    template <class T>
    requires(std::is_constructible_v<Json, T> && !std::is_base_of_v<Json, std::remove_cvref_t<T>>)
        CommandValue(T&& value)
        : Json(std::forward<T>(value)) {}

    static CommandValue written(std::string text);

    // The text of a written answer; null for a JSON value.
    const std::string* written_text() const { return written_ ? &*written_ : nullptr; }

private:
    std::optional<std::string> written_;
};

// Appends the value's JSON text: a written text as it stands, a JSON value as dump_json writes it.
void append_answer_text(std::string& out, const CommandValue& value);

// A body's answer: its value, or one error whose text the page shows unchanged. A body answers
// an error as std::unexpected(AppError::of(kind, ...)); a plain text still converts.
using CommandResult = std::expected<CommandValue, AppError>;

// The argument types of the protocol and how each is read.
enum class ArgType {
    Integer,        // a whole number 0..2^64-1 written without fraction or exponent
    SignedInteger,  // a whole number that may be negative
    Boolean,
    String,
    OptionalString,   // string, null or missing
    OptionalInteger,  // integer, null or missing
    OptionalBoolean,  // boolean, null or missing
    IntegerArray,
    StringArray,
    Object,  // any JSON object
    Areas,   // array of arrays of exactly four numbers
    UpdateInfo,
    Profile,
    Settings,       // the assistant's settings: profiles, active profile, consents
    StringMap,      // an object whose values are all strings
    Record,         // a record whose reader belongs to a module not linked yet: any JSON object
    RecordArray,    // an array of such records
    OptionalStyle,  // a text style record (an object or an array) or null or missing
    ScanParams,     // the device, source, mode and resolution of a scan
};

struct ArgSpec {
    std::string_view key;
    ArgType type;
};

// The argument list of one command, in reading order (at most five).
class ArgList {
public:
    static constexpr std::size_t kMax = 5;
    constexpr ArgList() = default;
    constexpr ArgList(std::initializer_list<ArgSpec> specs) {
        for (const ArgSpec& s : specs) items_[count_++] = s;
    }
    constexpr std::span<const ArgSpec> items() const { return {items_.data(), count_}; }

private:
    std::array<ArgSpec, kMax> items_{};
    std::size_t count_ = 0;
};

using Area = std::array<double, 4>;
using StringMap = std::map<std::string, std::string, std::less<>>;

// A value read for one argument; std::monostate stands for "none" of an optional argument.
using ArgValue = std::variant<std::monostate, std::uint64_t, std::int64_t, bool, std::string,
                              std::vector<std::uint64_t>, std::vector<std::string>, Json, std::vector<Area>, UpdateInfo,
                              Profile, TextStyle, Settings, StringMap, scanning::ScanParams>;

// The values of one call, by key. Asking for a key the command does not have, or with the wrong
// type, is a programming error (std::bad_variant_access).
class Arguments {
public:
    Arguments(std::span<const ArgSpec> specs, std::vector<ArgValue> values)
        : specs_(specs), values_(std::move(values)) {}

    std::uint64_t integer(std::string_view key) const { return get<std::uint64_t>(key); }
    std::int64_t signed_integer(std::string_view key) const { return get<std::int64_t>(key); }
    bool boolean(std::string_view key) const { return get<bool>(key); }
    const std::string& string(std::string_view key) const { return get<std::string>(key); }
    std::optional<std::string> optional_string(std::string_view key) const;
    std::optional<std::uint64_t> optional_integer(std::string_view key) const;
    // False for a missing or null value.
    bool optional_boolean(std::string_view key) const;
    const std::vector<std::string>& strings(std::string_view key) const { return get<std::vector<std::string>>(key); }
    const std::vector<std::uint64_t>& integers(std::string_view key) const {
        return get<std::vector<std::uint64_t>>(key);
    }
    const Json& json(std::string_view key) const { return get<Json>(key); }
    const std::vector<Area>& areas(std::string_view key) const { return get<std::vector<Area>>(key); }
    const UpdateInfo& update_info(std::string_view key) const { return get<UpdateInfo>(key); }
    const Profile& profile(std::string_view key) const { return get<Profile>(key); }
    const Settings& settings(std::string_view key) const { return get<Settings>(key); }
    const StringMap& string_map(std::string_view key) const { return get<StringMap>(key); }
    const scanning::ScanParams& scan_params(std::string_view key) const { return get<scanning::ScanParams>(key); }
    // None for a missing or null style.
    std::optional<TextStyle> style(std::string_view key) const;

private:
    const ArgValue& value(std::string_view key) const;
    template <class T>
    const T& get(std::string_view key) const {
        return std::get<T>(value(key));
    }

    std::span<const ArgSpec> specs_;
    std::vector<ArgValue> values_;
};

// What a body may use besides its arguments. `state` is set for commands that take the state.
struct CommandContext {
    std::string_view name;
    Shell& shell;
    CommandServices& services;
    std::shared_ptr<AppState> state;
};

using CommandBody = CommandResult (*)(const Arguments& args, CommandContext& context);

struct CommandSpec {
    std::string_view name;
    CommandKind kind;
    ArgList args;
    bool takes_state;
    CommandBody body;
};

// The shell's invalid-argument error: "invalid args `{key}` for command `{command}`: {reason}".
AppError invalid_argument(std::string_view key, std::string_view command, std::string_view reason);

// True for the types whose key may be missing or null ("none").
bool is_optional(ArgType type);

// Reads one argument value by its type; `value` is null for a missing key of an optional type.
// Error: a shape error with the reader's English description of the mismatch.
std::expected<ArgValue, JsonError> read_argument(ArgType type, const Json* value);

}  // namespace velkora

// A Json made from a CommandValue is its JSON value: without this the library would take the
// derived class for a type of its own to convert (and read it as a string).
template <>
struct nlohmann::adl_serializer<velkora::CommandValue> {
    static void to_json(velkora::Json& json, const velkora::CommandValue& value) {
        json = static_cast<const velkora::Json&>(value);
    }
};
