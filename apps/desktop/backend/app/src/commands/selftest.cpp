/*
 * Serves the application's self-test, which is on when the launch arguments name a folder. The
 * commands report the environment and the engines' failures, measure memory and files, print to a
 * PDF file and ask for window pictures through files in that folder. selftest_finish writes the
 * report there and then requests the exit with a code for the result. Without the folder,
 * finishing is refused, a snapshot answers false and the settings are null; the other commands do
 * not look at it.
 */
#include "velkora-app/commands/selftest.hpp"

#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-text/text.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-app-base/shell.hpp"
#include "velkora-work/printing/pdf_file_device.hpp"
#include "velkora-work/printing/print_pages.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/commands/launch.hpp"
#include "velkora-app/commands/shell_info.hpp"

namespace velkora {
namespace fs = std::filesystem;

// Finds resident memory in the text of /proc/self/status, in whole MiB rounded down. "VmRSS:
// 204800 kB" gives 204800 / 1024 = 200; a missing or malformed value gives nullopt.
std::optional<std::uint64_t> rss_mib_from_status(std::string_view status) {
    while (!status.empty()) {
        const auto end = status.find('\n');
        std::string_view line = status.substr(0, end);
        // The rest is cut off before the line is examined, so `continue` always moves on; a last
        // line without a newline ends the loop.
        status = end == std::string_view::npos ? std::string_view() : status.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.starts_with("VmRSS:")) continue;
        line.remove_prefix(6);
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) return std::nullopt;
        line.remove_prefix(start);
        line = line.substr(0, line.find_first_of(" \t"));
        // from_chars does not accept a leading plus sign.
        if (line.starts_with('+')) line.remove_prefix(1);
        std::uint64_t kib = 0;
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), kib);
        // The number must fill the whole field: "12a" stops early at the letter and is rejected.
        if (ec != std::errc() || ptr != line.data() + line.size() || line.empty()) {
            return std::nullopt;
        }
        return kib / 1024;
    }
    return std::nullopt;
}

// Keeps letters, digits and hyphens, so the result has no dots or path separators: "a/../b.c"
// becomes "abc". Bytes that do not decode are dropped, and a name with nothing to keep becomes
// empty.
std::string clean_snapshot_name(std::string_view name) {
    std::string out;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t start = at;
        // Moves `at` past what it read; the loop has no other step forward.
        const std::optional<char32_t> c = text::next_scalar_value(name, at);
        if (c && (*c == U'-' || text::is_alphanumeric(*c))) out.append(name.substr(start, at - start));
    }
    return out;
}

namespace commands {
namespace {

std::optional<fs::path> selftest_folder(const Shell& shell) {
    auto folder = selftest_launch_arg(shell.process_arguments());
    if (!folder) return std::nullopt;
    return fs::path(*folder);
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// The parsed nastrojki.json of the folder (a leading byte-order mark skipped), or null.
Json selftest_settings(const std::optional<fs::path>& folder) {
    if (!folder) return nullptr;
    auto text = read_file(*folder / kSelftestSettingsName);
    if (!text) return nullptr;
    std::string_view body = *text;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    auto json = parse_json(body);
    return json ? std::move(*json) : Json(nullptr);
}

}  // namespace

CommandResult selftest_env(const Arguments&, CommandContext& ctx) {
    AppState& state = *ctx.state;
    Json env = Json::object();
    env["version"] = std::string(kProductVersion);
    env["os"] = std::string(kBuildOs);
    env["arch"] = std::string(build_arch());
    // For the engines, null means no failure and a text is the reason for one.
    env["pdfium"] = optional_text(state.documents.pdfium_error.get());
    env["ocr"] = optional_text(state.documents.ocr_error.get());
    env["layout"] = state.work.layout_engine != nullptr;
    env["fonts"] = optional_text(state.documents.fonts_error.get());
    env["config"] = selftest_settings(selftest_folder(ctx.shell));
    return env;
}

CommandResult selftest_finish(const Arguments& args, CommandContext& ctx) {
    const auto folder = selftest_folder(ctx.shell);
    if (!folder) return std::unexpected(AppError::of(ErrorKind::NotSelftest));
    // The report is written before the exit is requested; if writing fails, the caller gets the
    // error and the application keeps running.
    auto written = write_file_directly(*folder / kSelftestReportName, args.string("report"));
    if (!written) return std::unexpected(AppError::of(ErrorKind::System, written.error().message()));
    const bool ok = args.boolean("ok");
    log_line(*ctx.state->documents.log_sink, fmt::format("самопроверка: {}", ok ? "всё прошло" : "есть сбои"));
    ctx.shell.request_exit(ok ? 0 : 1);
    return Json(nullptr);
}

CommandResult selftest_rss(const Arguments&, CommandContext&) {
    auto status = read_system_view("/proc/self/status");
    if (!status) return Json(nullptr);
    const auto mib = rss_mib_from_status(*status);
    return mib ? Json(*mib) : Json(nullptr);
}

// Asks for a picture by creating an empty name.req and polls until name.png appears beside it. The
// answer is false outside the self-test, when the request cannot be written, or on timeout; the
// command's thread is held meanwhile.
CommandResult selftest_snapshot(const Arguments& args, CommandContext& ctx) {
    const auto folder = selftest_folder(ctx.shell);
    if (!folder) return Json(false);
    const std::string name = clean_snapshot_name(args.string("name"));
    if (!write_file_directly(*folder / (name + ".req"), "")) return Json(false);
    const fs::path picture = *folder / (name + ".png");
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (std::chrono::steady_clock::now() - start >= kSnapshotTimeout) return Json(false);
        std::error_code ec;
        // An entry of any type counts, even a link with no target. A status that could not be read
        // is not not_found either, so the error code is checked as well.
        if (fs::symlink_status(picture, ec).type() != fs::file_type::not_found && !ec) {
            return Json(true);
        }
        std::this_thread::sleep_for(kSnapshotPoll);
    }
}

CommandResult selftest_file_size(const Arguments& args, CommandContext&) {
    struct stat info {};
    // A file that cannot be examined answers 0, the same as an empty one.
    if (::stat(args.string("path").c_str(), &info) != 0) return Json(0);
    return Json(static_cast<std::uint64_t>(info.st_size));
}

CommandResult selftest_print_file(const Arguments& args, CommandContext& ctx) {
    VELKORA_TRY(auto job, prepare_print_pages(ctx.state->documents));
    log_line(*ctx.state->documents.log_sink,
             fmt::format("самопроверка: печать в файл, страниц {}", job.page_sizes.size()));
    // The file printer writes where the caller asks, without a dialog.
    const auto device = make_pdf_file_device(fs::path(args.string("path")), selftest_print_sheet());
    // The page count is read before the job is moved into print_pages.
    const std::vector<std::uint64_t> pages = pages_to_print(std::nullopt, job.page_sizes.size());
    VELKORA_TRY_VOID(print_pages(*device, std::move(job), pages));
    return Json(nullptr);
}

}  // namespace commands
}  // namespace velkora
