/*
 * Turns the JSON text of a page's request into one typed alternative of `PageRequest`, and builds
 * the texts that go back: replies and event scripts. Parsing picks a reader by the top-level
 * `kind`; the readers share small helpers that treat a missing or null field as "keep the default"
 * and a wrong type as an error. The first error ends the parse, so a caller gets either a complete
 * request or a `PageRequestMalformed` error. `service_of` then maps a parsed request to the page
 * service it uses, if it has one.
 */
#include "velkora-app/window/page_requests.hpp"

#include <fmt/format.h>

namespace velkora::window {
namespace {

std::unexpected<AppError> malformed(std::string_view what) {
    return std::unexpected<AppError>(
        AppError::of(ErrorKind::PageRequestMalformed, fmt::format("malformed page request: {}", what)));
}

// Reads the optional text `key` of `object`; a missing key or null keeps `out`.
std::expected<void, AppError> read_text(const Json& object, std::string_view key, std::string& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (!it->is_string()) return malformed(fmt::format("`{}` must be a string", key));
    out = it->get<std::string>();
    return {};
}

// Same contract as `read_text`: the default in `out` survives a missing key or null, and a wrong
// type leaves it untouched. Numbers such as 0 or 1 are not taken as booleans.
std::expected<void, AppError> read_flag(const Json& object, std::string_view key, bool& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (!it->is_boolean()) return malformed(fmt::format("`{}` must be a boolean", key));
    out = it->get<bool>();
    return {};
}

std::expected<MessageKind, AppError> read_kind(const Json& options) {
    // The default must be set before reading, because `read_text` leaves it alone when the key is
    // absent. Matching is exact, so `Warning` is refused.
    std::string kind = "info";
    if (auto read = read_text(options, "kind", kind); !read) return std::unexpected<AppError>(read.error());
    if (kind == "info") return MessageKind::Info;
    if (kind == "warning") return MessageKind::Warning;
    if (kind == "error") return MessageKind::Error;
    return malformed(fmt::format("unknown message kind `{}`", kind));
}

// One bad entry rejects the whole list, and the filters read before it are dropped. No `filters`
// key gives an empty list.
std::expected<std::vector<DialogFilter>, AppError> read_filters(const Json& options) {
    std::vector<DialogFilter> filters;
    const auto it = options.find("filters");
    if (it == options.end() || it->is_null()) return filters;
    if (!it->is_array()) return malformed("`filters` must be an array");
    for (const Json& entry : *it) {
        if (!entry.is_object()) return malformed("a filter must be an object");
        DialogFilter filter;
        if (auto read = read_text(entry, "name", filter.name); !read) return std::unexpected<AppError>(read.error());
        const auto extensions = entry.find("extensions");
        // Unlike the name, which may be absent, the extension list is required; an empty array is
        // accepted.
        if (extensions == entry.end() || !extensions->is_array()) {
            return malformed("a filter needs an array `extensions`");
        }
        for (const Json& ext : *extensions) {
            if (!ext.is_string()) return malformed("an extension must be a string");
            filter.extensions.push_back(ext.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

// Returns a reference into `request`, so the request must outlive its use. An `options` value that
// is not an object counts as absent, not as an error.
const Json& options_of(const Json& request) {
    // Static, so that the returned reference stays valid after the call; a local object would be
    // gone by then.
    static const Json kNone = Json::object();
    const auto it = request.find("options");
    return it != request.end() && it->is_object() ? *it : kNone;
}

std::expected<PageRequest, AppError> read_invoke(const Json& request) {
    InvokeRequest invoke;
    const auto command = request.find("command");
    if (command == request.end() || !command->is_string()) {
        return malformed("`command` must be a string");
    }
    invoke.command = command->get<std::string>();
    // The presence of `bytes` decides the payload, and `args` is then ignored. Even a null `bytes`
    // counts as present and is refused below, while an empty array gives an empty raw payload.
    if (const auto bytes = request.find("bytes"); bytes != request.end()) {
        RawPayload raw;
        if (!bytes->is_array()) return malformed("`bytes` must be an array");
        for (const Json& b : *bytes) {
            const auto value = json_unsigned(b);
            // The range is checked before the cast, which would otherwise turn 256 into 0.
            if (!value || *value > 255) return malformed("`bytes` must hold numbers 0 to 255");
            raw.push_back(static_cast<std::uint8_t>(*value));
        }
        invoke.payload = std::move(raw);
    } else {
        const auto args = request.find("args");
        // `args` is passed on as it came, whatever its JSON type; only a missing key becomes an
        // empty object.
        invoke.payload = args == request.end() ? Json::object() : *args;
    }
    return invoke;
}

std::expected<PageRequest, AppError> read_open(const Json& options) {
    OpenDialogRequest open;
    if (auto r = read_text(options, "title", open.title); !r) return std::unexpected<AppError>(r.error());
    if (auto r = read_flag(options, "multiple", open.multiple); !r) return std::unexpected<AppError>(r.error());
    if (auto r = read_flag(options, "directory", open.directory); !r) return std::unexpected<AppError>(r.error());
    auto filters = read_filters(options);
    if (!filters) return std::unexpected<AppError>(filters.error());
    open.filters = std::move(*filters);
    return open;
}

// The flag sits at the top level of the request, not under `options`.
std::expected<PageRequest, AppError> read_field_focus(const Json& request) {
    FieldFocusRequest focus;
    if (auto r = read_flag(request, "editing", focus.editing); !r) return std::unexpected<AppError>(r.error());
    return focus;
}

std::expected<PageRequest, AppError> read_tooltips(const Json& request) {
    TooltipsRequest tooltips;
    if (auto r = read_flag(request, "shown", tooltips.shown); !r) return std::unexpected<AppError>(r.error());
    return tooltips;
}

std::expected<PageRequest, AppError> read_save(const Json& options) {
    SaveDialogRequest save;
    if (auto r = read_text(options, "title", save.title); !r) return std::unexpected<AppError>(r.error());
    if (auto r = read_text(options, "defaultPath", save.default_path); !r) return std::unexpected<AppError>(r.error());
    auto filters = read_filters(options);
    if (!filters) return std::unexpected<AppError>(filters.error());
    save.filters = std::move(*filters);
    return save;
}

// Serves both message and confirm boxes. `message` is read from the request itself, title and kind
// from `options`: `{"kind":"message","message":"Hi","options":{"kind":"warning"}}` gives a
// `MessageRequest` of kind `Warning`.
template <class Request>
std::expected<PageRequest, AppError> read_box(const Json& request) {
    Request box;
    const Json& options = options_of(request);
    if (auto r = read_text(request, "message", box.message); !r) return std::unexpected<AppError>(r.error());
    if (auto r = read_text(options, "title", box.title); !r) return std::unexpected<AppError>(r.error());
    auto kind = read_kind(options);
    if (!kind) return std::unexpected<AppError>(kind.error());
    box.kind = *kind;
    // Resolved at compile time, so the other request type does not need the two label fields.
    if constexpr (std::is_same_v<Request, ConfirmRequest>) {
        if (auto r = read_text(options, "okLabel", box.ok_label); !r) return std::unexpected<AppError>(r.error());
        if (auto r = read_text(options, "cancelLabel", box.cancel_label); !r) {
            return std::unexpected<AppError>(r.error());
        }
    }
    return box;
}

}  // namespace

std::expected<PageRequest, AppError> parse_page_request(std::string_view text) {
    auto request = parse_json(text);
    if (!request) return malformed(request.error().text);
    // An array or a number is valid JSON too, so the shape is checked before looking up keys.
    if (!request->is_object()) return malformed("expected an object");
    const auto kind = request->find("kind");
    if (kind == request->end() || !kind->is_string()) return malformed("`kind` must be a string");
    // Refers to the string inside `request` without copying it, so it is valid only while
    // `request` lives.
    const std::string& name = kind->get_ref<const std::string&>();
    if (name == "invoke") return read_invoke(*request);
    if (name == "dialog-open") return read_open(options_of(*request));
    if (name == "dialog-save") return read_save(options_of(*request));
    if (name == "message") return read_box<MessageRequest>(*request);
    if (name == "confirm") return read_box<ConfirmRequest>(*request);
    if (name == "restart") return RestartRequest{};
    if (name == "update-check") return UpdateCheckRequest{};
    if (name == "field-focus") return read_field_focus(*request);
    if (name == "tooltips") return read_tooltips(*request);
    return malformed(fmt::format("unknown kind `{}`", name));
}

std::optional<PageService> service_of(const PageRequest& request) {
    // One overload per alternative and no catch-all, so a new request type has to be given its
    // answer here before the visit compiles. Requests without a page service answer `nullopt`.
    struct Visitor {
        std::optional<PageService> operator()(const InvokeRequest&) const { return std::nullopt; }
        std::optional<PageService> operator()(const OpenDialogRequest&) const { return PageService::DialogOpen; }
        std::optional<PageService> operator()(const SaveDialogRequest&) const { return PageService::DialogSave; }
        std::optional<PageService> operator()(const MessageRequest&) const { return PageService::DialogMessage; }
        std::optional<PageService> operator()(const ConfirmRequest&) const { return PageService::DialogConfirm; }
        std::optional<PageService> operator()(const RestartRequest&) const { return PageService::ProcessRestart; }
        std::optional<PageService> operator()(const UpdateCheckRequest&) const { return PageService::UpdaterCheck; }
        std::optional<PageService> operator()(const FieldFocusRequest&) const { return std::nullopt; }
        std::optional<PageService> operator()(const TooltipsRequest&) const { return std::nullopt; }
    };
    return std::visit(Visitor{}, request);
}

// The answer is written around the result's own text.
std::string reply_text(const CommandResult& result) {
    if (result) {
        // Appending the result's text directly avoids parsing it and dumping it again, but
        // `append_answer_text` must then add valid JSON for the reply to be readable.
        std::string reply = "{\"ok\":";
        append_answer_text(reply, *result);
        reply += '}';
        return reply;
    }
    // The error text may hold quotes or line breaks, so it goes through the JSON writer, which
    // escapes them. A reply has either `ok` or `err`, not both.
    Json reply = Json::object();
    reply["err"] = result.error().text();
    return dump_json(reply);
}

std::string event_script(std::string_view name, const Json& payload) {
    // The `&&` makes the script do nothing when the page has not defined the function. Both
    // arguments are written as JSON, which is valid as script expressions: name `x` with an empty
    // object ends in `("x", {})`.
    return fmt::format("window.__velkoraShellEmit && window.__velkoraShellEmit({}, {});",
                       dump_json(Json(std::string(name))), dump_json(payload));
}

Json drag_drop_payload(std::span<const std::string> paths, double x, double y) {
    Json payload = Json::object();
    // Created before the loop, so that no paths gives an empty array rather than a missing value.
    payload["paths"] = Json::array();
    for (const std::string& path : paths) payload["paths"].push_back(path);
    payload["position"] = Json{{"x", x}, {"y", y}};
    return payload;
}

}  // namespace velkora::window
