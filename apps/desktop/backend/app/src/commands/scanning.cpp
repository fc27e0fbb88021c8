// The scanning commands. The search, the probe of a typed address and the scan run as jobs of
// the work services while the command's blocking thread waits for their answer
// (velkora-work/scanning/scan_jobs.hpp); the pages become documents under the documents' own locks,
// and their files go only once that has worked.

#include "velkora-app/commands/scanning.hpp"

#include <numeric>

#include <fmt/format.h>

#include "velkora-documents/document_view.hpp"
#include "velkora-documents/edits/page_operation.hpp"
#include "velkora-documents/opening.hpp"
#include "velkora-documents/session.hpp"
#include "velkora-work/scanning/scan_folder.hpp"
#include "velkora-work/scanning/scan_jobs.hpp"
#include "velkora-work/scanning/scanned_pages.hpp"
#include "velkora-app/app_state.hpp"

namespace velkora::commands {
namespace {

// Consecutive page indices counted from zero: page_range(5, 3) gives 5, 6, 7, and a count of 0
// gives an empty list.
std::vector<std::uint64_t> page_range(std::uint64_t from, std::uint64_t count) {
    std::vector<std::uint64_t> pages(count);
    std::iota(pages.begin(), pages.end(), from);
    return pages;
}

}  // namespace

CommandResult scan_devices(const Arguments&, CommandContext& ctx) {
    return scanning::find_scanners(ctx.state->work, ctx.shell, ctx.state->config_dir);
}

CommandResult scan_add_address(const Arguments& args, CommandContext& ctx) {
    return scanning::add_scanner_address(ctx.state->work, ctx.shell, args.string("address"), ctx.state->config_dir);
}

CommandResult scan_run(const Arguments& args, CommandContext& ctx) {
    return scanning::run_scan(ctx.state->work, ctx.shell, args.scan_params("params"), args.optional_string("dir"));
}

// Makes a new tab from the scanned files. Each step that can fail comes before add_tab, so an
// error leaves no tab behind and the files in place for another try.
CommandResult scan_open(const Arguments& args, CommandContext& ctx) {
    const std::vector<std::string>& paths = args.strings("paths");
    const std::string& name = args.string("name");
    auto pages = scanning::load_scanned_pages_pdf(paths);
    if (!pages) return std::unexpected<AppError>(std::move(pages.error()));
    const std::uint64_t count = pages->page_count;
    log_line(*ctx.state->documents.log_sink, fmt::format("скан «{}»: страниц {}", name, count));
    // The classification is given with the document: all its pages, 0 to count - 1, are listed as
    // scanned.
    auto document = build_open_document(ctx.shell, ctx.state->documents, name, std::move(pages->pdf),
                                        KnownClassification{"scanned", page_range(0, count)});
    if (!document) return std::unexpected<AppError>(std::move(document.error()));
    // The view is built while the document is still held here; add_tab then takes it by move.
    auto view = document_view(ctx.state->documents, *document);
    if (!view) return std::unexpected<AppError>(std::move(view.error()));
    add_tab(ctx.shell, ctx.state->documents, std::move(*document));
    scanning::remove_scan_files(paths);
    return view;
}

// Adds the scanned pages after the last page of the active document. The PDF is put together
// before the lock is taken, so reading the files does not hold up other work on the document.
CommandResult scan_append(const Arguments& args, CommandContext& ctx) {
    const std::vector<std::string>& paths = args.strings("paths");
    auto pages = scanning::load_scanned_pages_pdf(paths);
    if (!pages) return std::unexpected<AppError>(std::move(pages.error()));
    auto locked = lock_active_document(ctx.state->documents);
    if (!locked) return std::unexpected<AppError>(std::move(locked.error()));
    OpenDocument& document = **locked;
    // Taken before the operation changes the page count; it is both the insertion point and the
    // index of the first new page.
    const std::uint64_t at = document.page_count();
    const std::uint64_t count = pages->page_count;
    // Tells where an old page index ends up. With 5 pages and 2 added, page 4 stays 4 and an index
    // of 5 would become 7; as the insertion is at the end, the existing pages keep their indices.
    const PageMap map = [at, count](std::uint64_t page) -> std::optional<std::uint64_t> {
        return page < at ? page : page + count;
    };
    const AddedScans added{page_range(at, count), page_range(at, count)};
    // The import names pages by their index in the scanned PDF, from 0, while `added` names the
    // same pages by their index in the document, from `at`.
    PageOp op{PageOp::Import{page_range(0, count), std::make_shared<const std::string>(std::move(pages->pdf)), at}};
    if (auto done = perform_page_operation(ctx.shell, ctx.state->documents, document, std::move(op), map, added,
                                           fmt::format("добавлено отсканированных страниц: {}", count));
        !done)
        return std::unexpected<AppError>(std::move(done.error()));
    // Shows the first of the added pages, and is set before the view is built so that the view is
    // made from it.
    document.current_page = at;
    auto view = document_view(ctx.state->documents, document);
    if (view) scanning::remove_scan_files(paths);
    return view;
}

CommandResult scan_discard(const Arguments& args, CommandContext&) {
    scanning::remove_scan_files(args.strings("paths"));
    return Json(nullptr);
}

// Answers with an error whatever the arguments, so a caller gets a stated reason.
CommandResult scan_wia(const Arguments&, CommandContext&) {
    return std::unexpected<AppError>(AppError::of(ErrorKind::WiaUnavailable, "нет в этой системе"));
}

}  // namespace velkora::commands
