/*
 * Works out from the command line what the process was started for, carries a list of document
 * paths from one run to the next, and restarts the application. The argument readers are plain
 * functions over argv, and the launch commands wrap their results in JSON, with null for an absent
 * value. restore_paths_save writes the list to a file in the configuration folder;
 * restore_paths_take reads that file and then removes it.
 */
#include "velkora-app/commands/launch.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-app-base/shell.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-app/app_state.hpp"

namespace velkora {
namespace fs = std::filesystem;

// The distance counts the switch itself, so two values need at least 3: program, switch, a, b
// gives the pair a and b, while program, switch, a leaves 2 and gives nothing. The values are not
// examined further.
std::optional<std::pair<std::string, std::string>> compare_launch_args(std::span<const std::string> argv) {
    const auto it = std::find(argv.begin(), argv.end(), kCompareSwitch);
    if (it == argv.end() || std::distance(it, argv.end()) < 3) return std::nullopt;
    return std::pair(*(it + 1), *(it + 2));
}

std::optional<std::string> selftest_launch_arg(std::span<const std::string> argv) {
    const auto it = std::find(argv.begin(), argv.end(), kSelftestSwitch);
    // A switch in last place has no value after it and counts as absent.
    if (it == argv.end() || it + 1 == argv.end()) return std::nullopt;
    return *(it + 1);
}

bool is_probe_run(std::span<const std::string> argv) {
    return std::find(argv.begin(), argv.end(), kProbeSwitch) != argv.end();
}

// In a comparison or self-test run the values of the switch would look like a file to open, so
// those runs are ruled out first. Index 0 is the program; after it the first argument without a
// leading dash wins, so a.pdf is taken from program, -x, a.pdf, b.pdf.
std::optional<std::string> launch_file_path(std::span<const std::string> argv) {
    if (compare_launch_args(argv) || selftest_launch_arg(argv)) return std::nullopt;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (!argv[i].starts_with('-')) return lossy_utf8(argv[i]);
    }
    return std::nullopt;
}

// True only when an open was started; without a state or a file the hooks go unused. open_document
// later asks launch_open for this open before it reads the file itself.
bool start_launch_open(Shell& shell, LaunchOpen::Hooks hooks) {
    const auto state = app_state(shell);
    auto path = launch_file_path(shell.process_arguments());
    if (!state || !path) return false;
    state->launch_open.start(shell, state->documents, std::move(*path), std::move(hooks));
    return true;
}

std::vector<std::string> unsaved_document_names(DocumentServices& services) {
    std::vector<std::string> names;
    for (const DocumentSummary& doc : tab_summaries(services).tabs) {
        if (doc.modified) names.push_back(file_name_text(doc.path));
    }
    return names;
}

namespace commands {
namespace {

// The self-test argument arrives as raw bytes, and JSON text has to be UTF-8, hence the
// conversion.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(lossy_utf8(*text)) : Json(nullptr); }

}  // namespace

CommandResult launch_path(const Arguments&, CommandContext& ctx) {
    return optional_text(launch_file_path(ctx.shell.process_arguments()));
}

CommandResult launch_compare(const Arguments&, CommandContext& ctx) {
    const auto pair = compare_launch_args(ctx.shell.process_arguments());
    if (!pair) return Json(nullptr);
    return Json::array({lossy_utf8(pair->first), lossy_utf8(pair->second)});
}

CommandResult launch_selftest(const Arguments&, CommandContext& ctx) {
    return optional_text(selftest_launch_arg(ctx.shell.process_arguments()));
}

CommandResult launch_probe(const Arguments&, CommandContext& ctx) {
    return Json(is_probe_run(ctx.shell.process_arguments()));
}

CommandResult launch_after_crash(const Arguments&, CommandContext& ctx) {
    return Json(ctx.state->interface_crashes.load() > 0);
}

CommandResult open_document_paths(const Arguments&, CommandContext& ctx) {
    Json paths = Json::array();
    for (const DocumentSummary& doc : tab_summaries(ctx.state->documents).tabs) {
        if (has_pdf_extension(doc.path)) paths.push_back(path_text(doc.path));
    }
    return paths;
}

CommandResult unsaved_documents(const Arguments&, CommandContext& ctx) {
    Json names = Json::array();
    for (std::string& name : unsaved_document_names(ctx.state->documents)) names.push_back(std::move(name));
    return names;
}

CommandResult restore_paths_save(const Arguments& args, CommandContext& ctx) {
    VELKORA_TRY(auto folder, ctx.shell.paths().config_folder());
    std::error_code ignored;
    // A failure here is not reported on its own: without the folder the write below fails and
    // returns the error.
    fs::create_directories(folder, ignored);
    Json paths = Json::array();
    for (const std::string& path : args.strings("paths")) paths.push_back(path);
    const fs::path file = folder / kRestoreFileName;
    auto written = write_file_directly(file, dump_json(paths));
    if (!written) {
        const int code = written.error().value();
        return std::unexpected(
            with_system_detail(AppError::of(ErrorKind::CannotWrite, path_text(file), system_error_text(code)), code));
    }
    return Json(nullptr);
}

// A missing folder or file, broken JSON and an array with anything but strings all give an empty
// list, not an error. The list is replaced only after the whole array has been checked.
CommandResult restore_paths_take(const Arguments&, CommandContext& ctx) {
    Json list = Json::array();
    auto folder = ctx.shell.paths().config_folder();
    if (!folder) return list;
    const fs::path file = *folder / kRestoreFileName;
    if (auto text = read_file(file)) {
        auto parsed = parse_json(*text);
        const bool strings = parsed && parsed->is_array() &&
                             std::all_of(parsed->begin(), parsed->end(), [](const Json& v) { return v.is_string(); });
        if (strings) list = std::move(*parsed);
    }
    std::error_code ignored;
    // The removal does not depend on what was read, so a list that could not be used is not tried
    // again at the next start.
    fs::remove(file, ignored);
    return list;
}

// The new process is started before the exit is requested, so if the launch fails this one keeps
// running and the caller gets the error. Only the executable's path is passed on, not the current
// arguments.
CommandResult app_restart(const Arguments&, CommandContext& ctx) {
    auto exe = executable_path();
    if (!exe) return std::unexpected(AppError::of(ErrorKind::System, exe.error().message()));
    if (auto started = ctx.shell.launch_program(*exe); !started) {
        return std::unexpected(AppError::of(ErrorKind::RestartFailed, started.error().message()));
    }
    ctx.shell.request_exit(0);
    return Json(nullptr);
}

}  // namespace commands
}  // namespace velkora
