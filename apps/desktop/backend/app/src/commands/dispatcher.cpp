/*
 * Finds a command by name, reads its arguments, runs its body and hands the result to the reply
 * callback. dispatch goes through invoke, which looks the name up in a sorted index and either
 * runs the command on the calling thread or posts it to one of two pools; both ways end in run.
 * The index and the posted tasks hold pointers into the command table, so the table must outlive
 * the dispatcher.
 */
#include "velkora-app/commands/dispatcher.hpp"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "velkora-app-base/shell.hpp"
#include "velkora-app/app_state.hpp"

namespace velkora {
namespace {

// The most bytes of an unknown command's name that its error echoes.
constexpr std::size_t kEchoedNameBytes = 256;

// The name as the error of an unknown command shows it: a longer one cut at a character within
// kEchoedNameBytes and ended with "…", so that a line of megabytes is not sent back whole.
std::string echoed_name(std::string_view name) {
    if (name.size() <= kEchoedNameBytes) return std::string(name);
    // Byte 256 is the first one to drop. If it continues a UTF-8 character, the cut moves back to
    // that character's first byte: with a two-byte character at 255 and 256, end becomes 255 and
    // the whole character goes.
    std::size_t end = kEchoedNameBytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return std::string(name.substr(0, end)) + "…";
}

std::unexpected<AppError> invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    return std::unexpected<AppError>(invalid_argument(key, command, reason));
}

// The log line of a body that threw: its text goes to the log, the page gets the generic answer.
void log_command_line(const std::shared_ptr<AppState>& state, const std::string& text) {
    // The log sink belongs to the application state, so without a state the line goes to a sink
    // that has no file.
    if (state) log_line(*state->documents.log_sink, text);
    else log_line(*LogSink::without_file(), text);
}

void log_thrown(const std::shared_ptr<AppState>& state, std::string_view command, std::string_view what) {
    log_command_line(state, fmt::format("команда {}: исключение: {}", command, what));
}

// Whether a value under a key that names files ("path", "paths", "dir"), at any depth of the
// arguments, holds a NUL: the system would take the name only up to it.
bool holds_nul_in_path(const Json& value, bool path_key) {
    // Array items inherit path_key, while in an object each key decides anew. A NUL in a string
    // directly inside "paths" is found; one under "name" in an object inside "paths" is not
    // counted.
    if (value.is_string()) return path_key && value.get_ref<const std::string&>().find('\0') != std::string::npos;
    if (value.is_array()) {
        return std::ranges::any_of(value, [&](const Json& item) { return holds_nul_in_path(item, path_key); });
    }
    if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            if (holds_nul_in_path(item, key == "path" || key == "paths" || key == "dir")) return true;
        }
    }
    return false;
}

// Reads every argument in table order; the first failure ends the reading.
std::expected<Arguments, AppError> read_arguments(const CommandSpec& spec, const CallPayload& payload) {
    const auto specs = spec.args.items();
    std::vector<ArgValue> values;
    values.reserve(specs.size());
    static const Json kNoKeys = Json::object();
    const Json* object = std::get_if<Json>(&payload);
    const bool raw = object == nullptr;
    // JSON that is not an object, such as null, counts as an object without keys: a command
    // without required arguments still runs, and any other reports its first missing key.
    if (!raw && !object->is_object()) object = &kNoKeys;
    for (const ArgSpec& arg : specs) {
        // A bytes payload fails at the first argument, even an optional one. A command without
        // arguments never enters the loop and accepts it.
        if (raw) {
            return invalid_args(arg.key, spec.name,
                                fmt::format("command {} expected a value for key {} but the IPC call used a bytes "
                                            "payload",
                                            spec.name, arg.key));
        }
        const auto it = object->find(arg.key);
        // nullptr stands for an absent key. A key present with JSON null is passed on as a value,
        // so read_argument can tell the two apart.
        const Json* value = it == object->end() ? nullptr : &*it;
        if (value == nullptr && !is_optional(arg.type)) {
            return invalid_args(arg.key, spec.name,
                                fmt::format("command {} missing required key {}", spec.name, arg.key));
        }
        auto read = read_argument(arg.type, value);
        if (!read) return invalid_args(arg.key, spec.name, read.error().text);
        values.push_back(std::move(*read));
    }
    // This comes after the reading, so a missing key or a wrong type is reported first. The search
    // covers the whole object, including keys the command does not declare.
    if (!raw && holds_nul_in_path(*object, false))
        return std::unexpected<AppError>(AppError::of(ErrorKind::BadPathCharacter));
    // Each pass of the loop adds one value or returns, so here values[i] belongs to specs[i].
    return Arguments(specs, std::move(values));
}

}  // namespace

AppError invalid_argument(std::string_view key, std::string_view command, std::string_view reason) {
    return AppError::of(ErrorKind::InvalidArguments, key, command, reason);
}

// Sorts pointers, not specs, by the same name order that find searches with. Names should be
// unique: std::sort does not keep the order of equals, so which of two namesakes is found would be
// unspecified.
CommandDispatcher::CommandDispatcher(Shell& shell, UpdateConfig update, std::span<const CommandSpec> table)
    : shell_(shell), services_(std::move(update)) {
    sorted_.reserve(table.size());
    for (const CommandSpec& spec : table) sorted_.push_back(&spec);
    std::sort(sorted_.begin(), sorted_.end(),
              [](const CommandSpec* a, const CommandSpec* b) { return a->name < b->name; });
}

// Posted tasks capture this and use the shell and the services, so they have to finish before the
// members are destroyed.
CommandDispatcher::~CommandDispatcher() { runtime_.wait_idle(); }

const CommandSpec* CommandDispatcher::find(std::string_view name) const {
    const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), name,
                                     [](const CommandSpec* s, std::string_view n) { return s->name < n; });
    // lower_bound gives the first name not less than the wanted one, which may be a different name
    // or the end.
    if (it == sorted_.end() || (*it)->name != name) return nullptr;
    return *it;
}

void CommandDispatcher::run(const CommandSpec& spec, const CallPayload& payload, const Reply& reply) {
    auto args = read_arguments(spec, payload);
    if (!args) {
        reply(std::unexpected<AppError>(std::move(args.error())));
        return;
    }
    // The state stays null unless the spec asks for it, so a body that uses it needs takes_state
    // in its table entry.
    CommandContext context{spec.name, shell_, services_, nullptr};
    if (spec.takes_state) {
        context.state = app_state(shell_);
        if (!context.state) {
            reply(std::unexpected<AppError>(AppError::of(ErrorKind::StateNotManaged, spec.name)));
            return;
        }
    }
    // The result starts as a failure, so a body that throws leaves CommandFailed as the answer
    // while the exception's text goes only to the log.
    CommandResult result = std::unexpected<AppError>(AppError::of(ErrorKind::CommandFailed, spec.name));
    try {
        result = spec.body(*args, context);
    } catch (const std::exception& thrown) {
        log_thrown(app_state(shell_), spec.name, thrown.what());
    } catch (...) {
        log_thrown(app_state(shell_), spec.name, "не из стандартной библиотеки");
    }
    // Logging has to precede the reply, which moves the result away.
    if (!result && !result.error().log_detail().empty()) {
        log_command_line(app_state(shell_), fmt::format("команда {}: {} ({})", spec.name, result.error().text(),
                                                        result.error().log_detail()));
    }
    reply(std::move(result));
}

// False means the name is unknown and reply was not called. After true the answer comes through
// reply: before the return for a Sync command, from a pool thread for the others.
bool CommandDispatcher::invoke(std::string_view name, CallPayload payload, Reply reply) {
    const CommandSpec* spec = find(name);
    if (spec == nullptr) return false;
    if (spec->kind == CommandKind::Sync) {
        run(*spec, payload, reply);
        return true;
    }
    TaskPool& pool = spec->kind == CommandKind::Blocking ? runtime_.blocking() : runtime_.workers();
    // The task owns the payload and the reply because the caller may have returned before it runs.
    // The arguments are read in the task too, so even their errors arrive from the pool.
    pool.post([this, spec, payload = std::move(payload), reply = std::move(reply)] { run(*spec, payload, reply); });
    return true;
}

void CommandDispatcher::dispatch(std::string_view name, CallPayload payload, Reply reply) {
    // reply is copied, not moved, because it is still needed below when the name is unknown.
    if (invoke(name, std::move(payload), reply)) return;
    reply(std::unexpected<AppError>(AppError::of(ErrorKind::CommandNotFound, echoed_name(name))));
}

}  // namespace velkora
