#pragma once
// The protocol as data: the command table and the records the back end sends, in the form that
// `velkora-cmd --describe` prints and the interface's wire test reads.

#include <span>
#include <string_view>

#include "velkora-app/commands/command.hpp"

namespace velkora {

// The wire name of a kind ("sync", "async", "blocking") and of an argument type ("integer",
// "optionalString", …).
std::string_view command_kind_name(CommandKind kind);
std::string_view arg_type_name(ArgType type);

// {"commands": [{"name", "kind", "state", "args": [{"key", "type"}, …]}, …] in table order,
//  "records": {"DocumentView": [keys…], "OcrStatus": […], "EnhanceStatus": […],
//              "PageWord": […], "WordStyle": […], "ScanDeviceList": […], "ScanDevice": […],
//              "ScanSource": […], "ScanMode": […], "ScanRunResult": […], "ScannedPage": […]},
//  "errors": [{"kind", "code", "text"}, …]} with each record's keys in wire order and the error
// kinds in the order of error_kinds.def, each text with "{}" for its values.
Json describe_protocol(std::span<const CommandSpec> table);

}  // namespace velkora
