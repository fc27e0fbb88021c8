// The scanning commands. The search, the probe of a typed address and the scan run as jobs on
// AppState::jobs while the command's blocking thread waits for their answer; the pages become
// documents under the documents' own locks, and their files go only once that has worked.

#include "velkora/commands/scanning.hpp"

#include <fmt/format.h>

#include <atomic>
#include <exception>
#include <future>
#include <numeric>

#include "velkora/app_state.hpp"
#include "velkora/documents/document_view.hpp"
#include "velkora/documents/opening.hpp"
#include "velkora/documents/session.hpp"
#include "velkora/edits/page_operation.hpp"
#include "velkora/scanning/scan_folder.hpp"
#include "velkora/scanning/scan_run.hpp"
#include "velkora/scanning/scanned_pages.hpp"
#include "velkora/scanning/scanner_search.hpp"

namespace velkora::commands {
namespace {

using Error = std::unexpected<AppError>;

// Runs `work` as a scanning job and waits for its answer. A job that cannot start, or whose
// body fails, answers ScanTaskFailed.
template <class Work>
CommandResult run_as_job(AppState& state, Shell& shell, std::string_view what, Work work) {
    static std::atomic<std::uint64_t> next{0};
    auto answer = std::make_shared<std::promise<CommandResult>>();
    std::future<CommandResult> answered = answer->get_future();
    const JobKey key{JobArea::Scanning, fmt::format("{}-{}", what, next.fetch_add(1) + 1)};
    auto started = state.jobs.start(key, shell, state.log_sink, [answer, work = std::move(work)](JobContext& job) {
        try {
            answer->set_value(work(job));
        } catch (const std::exception& failure) {
            answer->set_value(Error(AppError::of(ErrorKind::ScanTaskFailed, failure.what())));
        }
    });
    if (!started) {
        const std::string detail =
            started.error().kind == JobStartError::Kind::ThreadRefused ? started.error().detail : "задача уже идёт";
        return Error(AppError::of(ErrorKind::ScanTaskFailed, detail));
    }
    try {
        return answered.get();
    } catch (const std::future_error& failure) {
        return Error(AppError::of(ErrorKind::ScanTaskFailed, failure.what()));
    }
}

std::vector<std::uint64_t> page_range(std::uint64_t from, std::uint64_t count) {
    std::vector<std::uint64_t> pages(count);
    std::iota(pages.begin(), pages.end(), from);
    return pages;
}

}  // namespace

CommandResult scan_devices(const Arguments&, CommandContext& ctx) {
    const std::filesystem::path config = ctx.state->config_dir;
    return run_as_job(*ctx.state, ctx.shell, "devices", [config](JobContext& job) -> CommandResult {
        return scanning::scan_device_list_json(scanning::scan_devices_task(config, *job.log, job.stop));
    });
}

CommandResult scan_add_address(const Arguments& args, CommandContext& ctx) {
    const std::filesystem::path config = ctx.state->config_dir;
    return run_as_job(*ctx.state, ctx.shell, "address", [config, address = args.string("address")](JobContext& job) -> CommandResult {
        auto device = scanning::scan_add_address_task(address, config, *job.log, job.stop);
        if (!device) return Error(std::move(device.error()));
        return scanning::scan_device_json(*device);
    });
}

CommandResult scan_run(const Arguments& args, CommandContext& ctx) {
    return run_as_job(*ctx.state, ctx.shell, "run",
                      [params = args.scan_params("params"), dir = args.optional_string("dir")](JobContext& job) -> CommandResult {
                          auto result = scanning::scan_run_task(params, dir, job.stop);
                          if (!result) return Error(std::move(result.error()));
                          return scanning::scan_run_json(*result);
                      });
}

CommandResult scan_open(const Arguments& args, CommandContext& ctx) {
    const std::vector<std::string>& paths = args.strings("paths");
    const std::string& name = args.string("name");
    auto pages = scanning::load_scanned_pages_pdf(paths);
    if (!pages) return Error(std::move(pages.error()));
    const std::uint64_t count = pages->page_count;
    log_line(*ctx.state->log_sink, fmt::format("скан «{}»: страниц {}", name, count));
    auto document = build_open_document(ctx.shell, *ctx.state, name, std::move(pages->pdf),
                                        KnownClassification{"scanned", page_range(0, count)});
    if (!document) return Error(std::move(document.error()));
    auto view = document_view(*ctx.state, *document);
    if (!view) return Error(std::move(view.error()));
    add_tab(ctx.shell, *ctx.state, std::move(*document));
    scanning::remove_scan_files(paths);
    return view;
}

CommandResult scan_append(const Arguments& args, CommandContext& ctx) {
    const std::vector<std::string>& paths = args.strings("paths");
    auto pages = scanning::load_scanned_pages_pdf(paths);
    if (!pages) return Error(std::move(pages.error()));
    auto locked = lock_active_document(*ctx.state);
    if (!locked) return Error(std::move(locked.error()));
    OpenDocument& document = **locked;
    const std::uint64_t at = document.page_count();
    const std::uint64_t count = pages->page_count;
    const PageMap map = [at, count](std::uint64_t page) -> std::optional<std::uint64_t> {
        return page < at ? page : page + count;
    };
    const AddedScans added{page_range(at, count), page_range(at, count)};
    PageOp op{PageOp::Import{page_range(0, count), std::make_shared<const std::string>(std::move(pages->pdf)), at}};
    if (auto done = perform_page_operation(ctx.shell, *ctx.state, document, std::move(op), map, added,
                                           fmt::format("добавлено отсканированных страниц: {}", count));
        !done)
        return Error(std::move(done.error()));
    document.current_page = at;
    auto view = document_view(*ctx.state, document);
    if (view) scanning::remove_scan_files(paths);
    return view;
}

CommandResult scan_discard(const Arguments& args, CommandContext&) {
    scanning::remove_scan_files(args.strings("paths"));
    return Json(nullptr);
}

CommandResult scan_wia(const Arguments&, CommandContext&) {
    return Error(AppError::of(ErrorKind::WiaUnavailable, "нет в этой системе"));
}

}  // namespace velkora::commands
