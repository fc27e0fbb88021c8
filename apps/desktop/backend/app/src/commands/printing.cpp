#include "velkora-app/commands/printing.hpp"

#include <memory>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-work/printing/print_job.hpp"
#include "velkora-app/app_state.hpp"

namespace velkora::commands {

CommandResult print_document(const Arguments&, CommandContext& ctx) {
    VELKORA_TRY(auto job, prepare_print_pages(ctx.state->documents));
    const std::uint64_t page_count = job.page_sizes.size();
    log_line(*ctx.state->documents.log_sink, fmt::format("печать «{}»: страниц {}", job.name, page_count));
    PrintDialogRequest request{job.name, page_count};
    // The dialog answers later, on the main thread: no lock is held across it, and a state
    // that has gone by then prints nothing.
    auto pages = std::make_shared<PrintPages>(std::move(job));
    std::weak_ptr<AppState> weak_state = ctx.state;
    Shell& shell = ctx.shell;
    shell.show_print_dialog(std::move(request), [&shell, weak_state, pages](std::optional<PrintChoice> choice) {
        const auto state = weak_state.lock();
        if (!choice || !state) return;
        start_print_job(shell, state->work, std::move(*pages), *choice);
    });
    return Json(nullptr);
}

}  // namespace velkora::commands
