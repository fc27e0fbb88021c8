#include <fmt/format.h>

#include <atomic>

#include "enhancement/enhance_run.hpp"
#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora/app_state.hpp"
#include "velkora/commands/enhancement.hpp"
#include "velkora/documents/document_view.hpp"
#include "velkora/documents/rebuild.hpp"
#include "velkora/edits/page_undo.hpp"

namespace velkora::commands {
namespace {

// Switches the stored result on or off and rebuilds; the view, or the rebuild's text.
CommandResult switch_enhanced(AppState& state, OpenDocument& doc, bool apply) {
    doc.enhancement_applied = apply;
    reapply_page_angles(doc, apply);
    if (auto rebuilt = rebuild_document_pdf(doc, state.font_set.get()); !rebuilt)
        return std::unexpected(std::move(rebuilt.error()));
    return document_view(state, doc);
}

std::vector<EnhanceJob> enhance_jobs(const OpenDocument& doc) {
    const std::vector<std::uint64_t> identities = page_identity_list(doc);
    std::vector<EnhanceJob> jobs;
    for (const std::uint64_t page : doc.scan_pages) {
        if (page >= doc.page_count()) continue;
        auto images = pdf::list_page_images(*doc.pdf, page);
        jobs.push_back({page, page < identities.size() ? identities[page] : page, doc.pdf->pages[page],
                        images ? std::move(*images) : std::vector<pdf::PageImage>{}});
    }
    return jobs;
}

// Runs of one document may overlap (a superseded one still ending), so each has its own key.
std::string next_run_subject(std::uint64_t document) {
    static std::atomic<std::uint64_t> runs{0};
    return fmt::format("{}/{}", document, runs.fetch_add(1) + 1);
}

}  // namespace

CommandResult enhance_document(const Arguments&, CommandContext& ctx) {
    AppState& state = *ctx.state;
    auto document = lock_active_document(state);
    if (!document) return std::unexpected(std::move(document.error()));
    OpenDocument& doc = **document;
    if (doc.enhanced_scans) {
        if (doc.enhancement_applied) return document_view(state, doc);
        return switch_enhanced(state, doc, true);
    }
    if (doc.scan_pages.empty()) return std::unexpected(AppError::of(ErrorKind::NoWholePageScans));

    // Bytes and jobs first, so that the state is never left running without a worker.
    auto bytes = document->current_bytes();
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    EnhanceRun run;
    run.jobs = enhance_jobs(doc);
    if (run.jobs.empty()) return std::unexpected(AppError::of(ErrorKind::NoWholePageScans));
    run.source = {{doc.id, bytes->revision}, std::move(bytes->bytes)};
    run.document = doc.id;
    run.generation = doc.recognition_generation;
    run.total = run.jobs.size();
    run.state = doc.enhancement;
    run.pdfium = state.pdfium_engine;
    run.app = ctx.state;
    {
        auto enhancement = doc.enhancement->lock();
        if (enhancement->running && enhancement->generation == run.generation)
            return std::unexpected(AppError::of(ErrorKind::EnhancementRunning));
        *enhancement = {run.generation, true, 0, run.total, std::nullopt};
    }
    log_line(*state.log_sink, fmt::format("улучшение: старт, страниц {}", run.total));
    auto started = state.jobs.start(JobKey{JobArea::Enhancement, next_run_subject(doc.id)}, ctx.shell, state.log_sink,
                                    [run = std::move(run)](JobContext& context) mutable { run_enhancement(run, context); });
    if (!started) {
        doc.enhancement->lock()->running = false;
        return std::unexpected(AppError::of(ErrorKind::System, started.error().detail));
    }
    return document_view(state, doc);
}

CommandResult restore_original(const Arguments&, CommandContext& ctx) {
    auto document = lock_active_document(*ctx.state);
    if (!document) return std::unexpected(std::move(document.error()));
    OpenDocument& doc = **document;
    if (!doc.enhancement_applied) return document_view(*ctx.state, doc);
    return switch_enhanced(*ctx.state, doc, false);
}

}  // namespace velkora::commands
