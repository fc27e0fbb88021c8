// The command table: the whole protocol between the page and the back end. Arguments are listed
// in reading order.

#include "velkora-app/commands/assistant_chats.hpp"
#include "velkora-app/commands/assistant_settings.hpp"
#include "velkora-app/commands/assistant_turns.hpp"
#include "velkora-app/commands/compare.hpp"
#include "velkora-app/commands/dispatcher.hpp"
#include "velkora-app/commands/documents.hpp"
#include "velkora-app/commands/enhancement.hpp"
#include "velkora-app/commands/export.hpp"
#include "velkora-app/commands/launch.hpp"
#include "velkora-app/commands/page_commands.hpp"
#include "velkora-app/commands/page_files.hpp"
#include "velkora-app/commands/page_text.hpp"
#include "velkora-app/commands/platform_ai.hpp"
#include "velkora-app/commands/printing.hpp"
#include "velkora-app/commands/saving.hpp"
#include "velkora-app/commands/scanning.hpp"
#include "velkora-app/commands/selftest.hpp"
#include "velkora-app/commands/shell_info.hpp"
#include "velkora-app/commands/updates.hpp"
#include "velkora-app/commands/word_edits.hpp"

namespace velkora {
namespace {

using K = CommandKind;
using T = ArgType;
// Names for the fourth value of a row, so that it reads as a word between the argument list and
// the handler. The assistant and comparison handlers that dereference `ctx.state`, such as
// `ai_stop` and `compare_status`, stand in rows with this value.
constexpr bool kState = true;
// The counterpart for rows such as `launch_path` and `app_version`. Before a handler behind such a
// row starts to read `ctx.state`, its row has to be looked at as well.
constexpr bool kNoState = false;

// A row gives the command's name, its kind, its arguments as key and type, the state flag and the
// handler. Keys and types have to agree with what the handler reads: `ai_apply_edits` lists `doc`
// as an Integer and `selected` as an IntegerArray, and its handler calls `args.integer("doc")` and
// `args.integers("selected")`. An argument that may be left out has an Optional type and is read
// through the matching accessor, as `profile` of `ai_send` is with `optional_string`. The compiler
// does not compare the two sides, so a renamed key must be changed in both.
constexpr CommandSpec kCommands[] = {
    // Launch switches, open paths and the restore list.
    {"launch_path", K::Sync, {}, kNoState, commands::launch_path},
    {"launch_compare", K::Sync, {}, kNoState, commands::launch_compare},
    {"launch_selftest", K::Sync, {}, kNoState, commands::launch_selftest},
    {"launch_probe", K::Sync, {}, kNoState, commands::launch_probe},
    {"launch_after_crash", K::Sync, {}, kState, commands::launch_after_crash},
    {"open_document_paths", K::Sync, {}, kState, commands::open_document_paths},
    {"unsaved_documents", K::Sync, {}, kState, commands::unsaved_documents},
    {"restore_paths_save", K::Sync, {{"paths", T::StringArray}}, kNoState, commands::restore_paths_save},
    {"restore_paths_take", K::Sync, {}, kNoState, commands::restore_paths_take},
    {"app_restart", K::Sync, {}, kNoState, commands::app_restart},
    // Shell information.
    {"app_version", K::Sync, {}, kNoState, commands::app_version},
    {"build_info", K::Sync, {}, kNoState, commands::build_info},
    {"third_party_notices", K::Sync, {}, kNoState, commands::third_party_notices},
    {"open_url", K::Sync, {{"url", T::String}}, kNoState, commands::open_url},
    {"ui_note", K::Sync, {{"text", T::String}}, kState, commands::ui_note},
    {"set_theme", K::Sync, {{"theme", T::String}}, kState, commands::set_theme},
    {"update_disabled", K::Sync, {}, kNoState, commands::update_disabled},
    // Linux package update: the feed, the download and the password prompt are waited on.
    {"update_check_linux", K::Blocking, {}, kNoState, commands::update_check_linux},
    {"update_install_linux", K::Blocking, {{"info", T::UpdateInfo}}, kState, commands::update_install_linux},
    // Self-test.
    {"selftest_env", K::Async, {}, kState, commands::selftest_env},
    {"selftest_finish", K::Sync, {{"report", T::String}, {"ok", T::Boolean}}, kState, commands::selftest_finish},
    {"selftest_rss", K::Sync, {}, kNoState, commands::selftest_rss},
    {"selftest_snapshot", K::Async, {{"name", T::String}}, kNoState, commands::selftest_snapshot},
    {"selftest_file_size", K::Sync, {{"path", T::String}}, kNoState, commands::selftest_file_size},
    {"selftest_print_file", K::Blocking, {{"path", T::String}}, kState, commands::selftest_print_file},
    // Documents and tabs.
    {"open_document",
     K::Async,
     {{"path", T::String}, {"password", T::OptionalString}},
     kState,
     commands::open_document},
    {"go_to_page", K::Async, {{"page", T::Integer}}, kState, commands::go_to_page},
    {"refresh", K::Async, {}, kState, commands::refresh},
    {"activate_document", K::Async, {{"id", T::Integer}}, kState, commands::activate_document},
    {"close_document", K::Async, {{"id", T::Integer}}, kState, commands::close_document},
    {"document_tabs", K::Sync, {}, kState, commands::document_tabs},
    {"set_page", K::Sync, {{"page", T::Integer}}, kState, commands::set_page},
    // Page sizes, text, search and rendering.
    {"page_sizes", K::Async, {}, kState, commands::page_sizes},
    {"page_sizes_of", K::Async, {{"id", T::Integer}}, kState, commands::page_sizes_of},
    {"page_text", K::Async, {{"page", T::Integer}}, kState, commands::page_text},
    {"page_text_of", K::Async, {{"id", T::Integer}, {"page", T::Integer}}, kState, commands::page_text_of},
    {"search", K::Async, {{"query", T::String}}, kState, commands::search},
    {"page_thumbnail", K::Async, {{"page", T::Integer}}, kState, commands::page_thumbnail},
    {"page_render", K::Async, {{"page", T::Integer}}, kState, commands::page_render},
    {"page_render_of", K::Async, {{"id", T::Integer}, {"page", T::Integer}}, kState, commands::page_render_of},
    // Saving and passwords.
    {"save", K::Async, {{"replace", T::OptionalBoolean}}, kState, commands::save},
    {"save_as", K::Async, {{"path", T::String}, {"replace", T::OptionalBoolean}}, kState, commands::save_as},
    {"protect_document",
     K::Async,
     {{"password", T::String}, {"ownerPassword", T::OptionalString}},
     kState,
     commands::protect_document},
    {"unprotect_document", K::Async, {{"ownerPassword", T::OptionalString}}, kState, commands::unprotect_document},
    // Page operations and export.
    {"merge_files", K::Async, {{"sources", T::RecordArray}, {"name", T::String}}, kState, commands::merge_files},
    {"split_document",
     K::Async,
     {{"rule", T::Record}, {"dir", T::String}, {"base", T::String}},
     kState,
     commands::split_document},
    {"extract_pages", K::Async, {{"pages", T::IntegerArray}, {"path", T::String}}, kState, commands::extract_pages},
    {"insert_files", K::Async, {{"paths", T::StringArray}, {"at", T::Integer}}, kState, commands::insert_files},
    {"insert_blank_page", K::Async, {{"after", T::OptionalInteger}}, kState, commands::insert_blank_page},
    {"delete_pages", K::Async, {{"pages", T::IntegerArray}}, kState, commands::delete_pages},
    {"rotate_page", K::Async, {{"page", T::Integer}, {"delta", T::SignedInteger}}, kState, commands::rotate_page},
    {"reorder_pages", K::Async, {{"order", T::IntegerArray}}, kState, commands::reorder_pages},
    {"redact_areas", K::Async, {{"page", T::Integer}, {"areas", T::Areas}}, kState, commands::redact_areas},
    {"export_markdown", K::Async, {{"path", T::String}}, kState, commands::export_markdown},
    {"undo", K::Async, {}, kState, commands::undo},
    // Text editing.
    {"replace_word",
     K::Async,
     {{"wordId", T::Integer},
      {"text", T::String},
      {"face", T::OptionalString},
      {"style", T::OptionalStyle},
      {"page", T::OptionalInteger}},
     kState,
     commands::replace_word},
    {"delete_words",
     K::Async,
     {{"wordIds", T::IntegerArray}, {"page", T::OptionalInteger}},
     kState,
     commands::delete_words},
    {"font_catalog", K::Async, {}, kState, commands::font_catalog},
    // Enhancement.
    {"enhance_document", K::Async, {}, kState, commands::enhance_document},
    {"restore_original", K::Async, {}, kState, commands::restore_original},
    // Comparison.
    {"compare_start",
     K::Async,
     {{"a", T::Record}, {"b", T::Record}, {"options", T::Record}},
     kState,
     commands::compare_start},
    {"compare_status", K::Sync, {{"id", T::Integer}}, kState, commands::compare_status},
    {"compare_result", K::Async, {{"id", T::Integer}}, kState, commands::compare_result},
    {"compare_text", K::Async, {{"id", T::Integer}, {"side", T::String}}, kState, commands::compare_text},
    {"compare_cancel", K::Sync, {{"id", T::Integer}}, kState, commands::compare_cancel},
    {"compare_close", K::Async, {{"id", T::Integer}}, kState, commands::compare_close},
    {"compare_export",
     K::Async,
     {{"id", T::Integer}, {"path", T::String}, {"format", T::String}},
     kState,
     commands::compare_export},
    // Assistant.
    // Async: a save under way holds the settings while it talks to the keyring.
    {"ai_settings_get", K::Async, {}, kState, commands::ai_settings_get},
    {"ai_settings_set",
     K::Async,
     {{"settings", T::Settings}, {"keys", T::StringMap}},
     kState,
     commands::ai_settings_set},
    {"ai_profile_test",
     K::Blocking,
     {{"profile", T::Profile}, {"key", T::OptionalString}},
     kState,
     commands::ai_profile_test},
    {"ai_models", K::Blocking, {{"profile", T::Profile}, {"key", T::OptionalString}}, kState, commands::ai_models},
    {"ai_chat_list", K::Sync, {}, kState, commands::ai_chat_list},
    {"ai_chat_load", K::Async, {{"id", T::String}}, kState, commands::ai_chat_load},
    {"ai_chat_open", K::Async, {{"scope", T::Record}}, kState, commands::ai_chat_open},
    {"ai_chat_new", K::Async, {{"scope", T::Record}}, kState, commands::ai_chat_new},
    {"ai_chat_delete", K::Async, {{"id", T::String}}, kState, commands::ai_chat_delete},
    {"ai_consent", K::Async, {{"profile", T::String}}, kState, commands::ai_consent},
    // The platform's AI and account: Blocking, they wait on the platform.
    {"ai_platform_balance", K::Blocking, {{"profile", T::String}}, kState, commands::ai_platform_balance},
    {"ai_platform_models", K::Blocking, {{"profile", T::String}}, kState, commands::ai_platform_models},
    {"ai_platform_model_set",
     K::Blocking,
     {{"profile", T::String}, {"model", T::OptionalString}},
     kState,
     commands::ai_platform_model_set},
    {"account_sign_in_start", K::Blocking, {}, kState, commands::account_sign_in_start},
    {"account_sign_in_open", K::Sync, {}, kState, commands::account_sign_in_open},
    {"account_sign_in_cancel", K::Sync, {}, kState, commands::account_sign_in_cancel},
    {"account_sign_out", K::Blocking, {}, kState, commands::account_sign_out},
    // Blocking: a platform profile is made ready over the network before the turn starts.
    {"ai_send",
     K::Blocking,
     {{"scope", T::Record}, {"chat", T::String}, {"text", T::String}, {"profile", T::OptionalString}},
     kState,
     commands::ai_send},
    {"ai_stop", K::Sync, {{"chat", T::String}}, kState, commands::ai_stop},
    {"ai_reject", K::Async, {{"chat", T::String}, {"proposal", T::String}}, kState, commands::ai_reject},
    {"ai_mark_applied",
     K::Async,
     {{"chat", T::String}, {"proposal", T::String}, {"applied", T::Integer}},
     kState,
     commands::ai_mark_applied},
    {"ai_apply_edits",
     K::Async,
     {{"doc", T::Integer}, {"chat", T::String}, {"proposal", T::String}, {"selected", T::IntegerArray}},
     kState,
     commands::ai_apply_edits},
    // Scanning and printing.
    {"scan_devices", K::Blocking, {}, kState, commands::scan_devices},
    {"scan_add_address", K::Blocking, {{"address", T::String}}, kState, commands::scan_add_address},
    {"scan_run", K::Blocking, {{"params", T::ScanParams}, {"dir", T::OptionalString}}, kState, commands::scan_run},
    {"scan_open", K::Async, {{"paths", T::StringArray}, {"name", T::String}}, kState, commands::scan_open},
    {"scan_append", K::Async, {{"paths", T::StringArray}}, kState, commands::scan_append},
    {"scan_discard", K::Sync, {{"paths", T::StringArray}}, kNoState, commands::scan_discard},
    {"scan_wia", K::Sync, {}, kNoState, commands::scan_wia},
    {"print_document", K::Sync, {}, kState, commands::print_document},
};

}  // namespace

// The span covers an array of static storage, so a caller may keep it for the life of the program.
// Its length comes from the array itself: a new row needs no count changed here. Rows come in the
// order written above, grouped by topic and not sorted by name, so a binary search by name would
// miss commands.
std::span<const CommandSpec> command_table() { return kCommands; }

}  // namespace velkora
