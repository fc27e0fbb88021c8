/*
 * Turns the command table, the record key lists and the error kinds into one JSON description of
 * the protocol. describe_protocol assembles the three parts; small helpers each convert one table,
 * and the two public name functions supply the words for enum values. Specs are only read here: no
 * command body runs and no state is touched.
 */
#include "velkora-app/commands/describe.hpp"

#include "velkora-app-base/errors/error_kinds.hpp"
#include "velkora-documents/document_view.hpp"
#include "velkora-documents/words/layer/page_word.hpp"
#include "velkora-work/assistant/chat_views.hpp"
#include "velkora-work/scanning/scan_run.hpp"
#include "velkora-work/scanning/scanner_search.hpp"
#include "velkora-app/commands/assistant_settings.hpp"
#include "velkora-app/commands/assistant_turns.hpp"
#include "velkora-app/commands/platform_ai.hpp"

namespace velkora {
namespace {

// The length is a template parameter, so key arrays of different sizes share this helper. The
// output keeps the order of the array.
template <std::size_t N>
Json key_list(const std::array<std::string_view, N>& keys) {
    Json out = Json::array();
    for (const std::string_view key : keys) out.push_back(key);
    return out;
}

Json describe_error_kinds() {
    Json out = Json::array();
    for (const ErrorKindEntry& kind : error_kinds()) {
        Json entry = Json::object();
        entry["kind"] = kind.name;
        entry["code"] = kind.code;
        entry["text"] = kind.text;
        out.push_back(std::move(entry));
    }
    return out;
}

// Arguments are listed in table order, which is also the order the dispatcher reads them in. An
// entry has no separate flag for an optional argument: that shows only in the type's name, such as
// "optionalString". A command without arguments gets an empty array, not null.
Json describe_command(const CommandSpec& spec) {
    Json args = Json::array();
    for (const ArgSpec& arg : spec.args.items()) {
        Json entry = Json::object();
        entry["key"] = arg.key;
        entry["type"] = arg_type_name(arg.type);
        args.push_back(std::move(entry));
    }
    Json out = Json::object();
    out["name"] = spec.name;
    out["kind"] = command_kind_name(spec.kind);
    // True for a command whose body needs the application state; the dispatcher answers it with
    // StateNotManaged when there is none.
    out["state"] = spec.takes_state;
    out["args"] = std::move(args);
    return out;
}

}  // namespace

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// at a new kind. The "?" is reached only by a value outside the cases.
std::string_view command_kind_name(CommandKind kind) {
    switch (kind) {
        case CommandKind::Sync: return "sync";
        case CommandKind::Async: return "async";
        case CommandKind::Blocking: return "blocking";
    }
    return "?";
}

// These words go into the description as they stand, so changing one changes what its readers see.
// "integer" is the unsigned type, held as std::uint64_t; the signed one has its own name.
std::string_view arg_type_name(ArgType type) {
    switch (type) {
        case ArgType::Integer: return "integer";
        case ArgType::SignedInteger: return "signedInteger";
        case ArgType::Boolean: return "boolean";
        case ArgType::String: return "string";
        case ArgType::OptionalString: return "optionalString";
        case ArgType::OptionalInteger: return "optionalInteger";
        case ArgType::OptionalBoolean: return "optionalBoolean";
        case ArgType::IntegerArray: return "integerArray";
        case ArgType::StringArray: return "stringArray";
        case ArgType::Object: return "object";
        case ArgType::Areas: return "areas";
        case ArgType::UpdateInfo: return "updateInfo";
        case ArgType::Profile: return "profile";
        case ArgType::Settings: return "settings";
        case ArgType::StringMap: return "stringMap";
        case ArgType::Record: return "record";
        case ArgType::RecordArray: return "recordArray";
        case ArgType::OptionalStyle: return "optionalStyle";
        case ArgType::ScanParams: return "scanParams";
    }
    return "?";
}

// Record names are literals and may differ from the constant behind them: "OcrStatus" comes from
// kRecognitionStatusKeys and "WordStyle" from kPageWordStyleKeys. Renaming a constant therefore
// leaves the output alone. Nothing collects the records by itself, so a new one needs its own line
// here.
Json describe_protocol(std::span<const CommandSpec> table) {
    Json commands = Json::array();
    for (const CommandSpec& spec : table) commands.push_back(describe_command(spec));
    Json records = Json::object();
    records["DocumentView"] = key_list(kDocumentViewKeys);
    records["OcrStatus"] = key_list(kRecognitionStatusKeys);
    records["EnhanceStatus"] = key_list(kEnhancementStatusKeys);
    records["PageWord"] = key_list(kPageWordKeys);
    records["WordStyle"] = key_list(kPageWordStyleKeys);
    records["ScanDeviceList"] = key_list(scanning::kScanDeviceListKeys);
    records["ScanDevice"] = key_list(scanning::kScanDeviceKeys);
    records["ScanSource"] = key_list(scanning::kScanSourceKeys);
    records["ScanMode"] = key_list(scanning::kScanModeKeys);
    records["ScanRunResult"] = key_list(scanning::kScanRunResultKeys);
    records["ScannedPage"] = key_list(scanning::kScannedPageKeys);
    records["PlatformModels"] = key_list(kPlatformModelsKeys);
    records["PlatformModel"] = key_list(kPlatformModelKeys);
    records["SignInStart"] = key_list(kSignInStartKeys);
    records["AccountChanged"] = key_list(kAccountChangedKeys);
    records["ChatView"] = key_list(kChatViewKeys);
    records["ChatSummary"] = key_list(kChatSummaryKeys);
    records["ProposalState"] = key_list(kProposalStateKeys);
    records["ApplyEditsResult"] = key_list(kApplyEditsResultKeys);
    records["SettingsView"] = key_list(kSettingsViewKeys);
    Json out = Json::object();
    out["commands"] = std::move(commands);
    out["records"] = std::move(records);
    out["errors"] = describe_error_kinds();
    return out;
}

}  // namespace velkora
