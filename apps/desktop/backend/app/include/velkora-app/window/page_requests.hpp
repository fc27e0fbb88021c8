#pragma once
// The wire between the page's bridge (window.velkoraShell) and the window.
//
// The bridge posts every request as one JSON text and receives one JSON text back:
//   {"kind":"invoke","command":"open_document","args":{...}}   a command (args any JSON value)
//   {"kind":"invoke","command":"x","bytes":[0,255]}            a command with a byte payload
//   {"kind":"dialog-open","options":{title,multiple,directory,filters:[{name,extensions}]}}
//   {"kind":"dialog-save","options":{title,defaultPath,filters}}
//   {"kind":"message","message":"…","options":{title,kind}}                (the page's alert)
//   {"kind":"confirm","message":"…","options":{title,kind,okLabel,cancelLabel}}
//   {"kind":"restart"}   {"kind":"update-check"}
//   {"kind":"field-focus","editing":true}   a text field of the page has gained or lost focus
//   {"kind":"tooltips","shown":false}        a menu of the page opened (false) or closed (true)
// and the answer is {"ok":<value>} or {"err":"<text>"}; the bridge resolves with the value or
// rejects with the text. Events reach the page through event_script().

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velkora-json/json_text.hpp"
#include "velkora-app/commands/command.hpp"
#include "velkora-app/commands/dispatcher.hpp"
#include "velkora-app/configuration.hpp"

namespace velkora::window {

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "*" for every file
};

struct OpenDialogRequest {
    std::string title;
    bool multiple = false;
    bool directory = false;  // choose a folder instead of files
    std::vector<DialogFilter> filters;
};

struct SaveDialogRequest {
    std::string title;
    std::string default_path;  // a file name, or a path with its folder
    std::vector<DialogFilter> filters;
};

enum class MessageKind { Info, Warning, Error };

struct MessageRequest {
    std::string message;
    std::string title;
    MessageKind kind = MessageKind::Info;
};

struct ConfirmRequest {
    std::string message;
    std::string title;
    MessageKind kind = MessageKind::Info;
    std::string ok_label{"OK"};
    std::string cancel_label{"Отмена"};
};

struct InvokeRequest {
    std::string command;
    CallPayload payload;
};

struct RestartRequest {};
struct UpdateCheckRequest {};

// Whether the page's focus now lies in a field that edits text.
struct FieldFocusRequest {
    bool editing = false;
};

// Whether the window may show tooltips over the page: not while a menu of the page is open.
struct TooltipsRequest {
    bool shown = true;
};

using PageRequest = std::variant<InvokeRequest, OpenDialogRequest, SaveDialogRequest, MessageRequest, ConfirmRequest,
                                 RestartRequest, UpdateCheckRequest, FieldFocusRequest, TooltipsRequest>;

// Reads one request. Error: kind PageRequestMalformed, an English text of the shell naming what is
// wrong ("malformed page request: …"), which the bridge's promise rejects with.
std::expected<PageRequest, AppError> parse_page_request(std::string_view text);

// The shell service a request needs; none for commands, which need no grant.
std::optional<PageService> service_of(const PageRequest& request);

// The answer text for a request: {"ok":value} or {"err":text}.
std::string reply_text(const CommandResult& result);

// The script that hands the event `name` with `payload` to the page's listeners. Nothing happens
// on a page without the bridge.
std::string event_script(std::string_view name, const Json& payload);

// The payload of the drag-and-drop events: {"paths":[…],"position":{"x":…,"y":…}}.
Json drag_drop_payload(std::span<const std::string> paths, double x, double y);

}  // namespace velkora::window
