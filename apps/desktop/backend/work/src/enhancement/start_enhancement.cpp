// The start of an enhancement run: the document's bytes and jobs taken under its lock, its
// enhancement state set running, and the run started as a job of its own.

#include <atomic>

#include <fmt/format.h>

#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pixelops/pixel_ops.hpp"
#include "velkora-app-base/memory.hpp"
#include "velkora-documents/edit_log.hpp"
#include "velkora-documents/session.hpp"
#include "velkora-work/enhancement/enhancement.hpp"
#include "velkora-work/services.hpp"

#include "enhancement/enhance_run.hpp"

namespace velkora {
namespace {

// The skew that the page's recognised text shows on its current picture, when it was measured.
std::optional<float> text_skew(const OpenDocument& doc, std::uint64_t page) {
    const auto recognition = doc.recognition->lock();
    if (recognition->generation != doc.recognition_generation) return std::nullopt;
    const auto rules = recognition->rules.find(page);
    if (rules == recognition->rules.end() || !rules->second.skew_measured) return std::nullopt;
    return rules->second.skew;
}

std::vector<EnhanceJob> enhance_jobs(const OpenDocument& doc) {
    const std::vector<std::uint64_t> identities = page_identity_list(doc);
    std::vector<EnhanceJob> jobs;
    for (const std::uint64_t page : doc.scan_pages) {
        if (page >= doc.page_count()) continue;
        auto images = pdf::list_page_images(*doc.pdf, page);
        jobs.push_back({page, page < identities.size() ? identities[page] : page, doc.pdf->pages[page],
                        images ? std::move(*images) : std::vector<pdf::PageImage>{}, text_skew(doc, page)});
    }
    return jobs;
}

// Runs of one document may overlap (a superseded one still ending), so each has its own key.
std::string next_run_subject(std::uint64_t document) {
    static std::atomic<std::uint64_t> runs{0};
    return fmt::format("{}/{}", document, runs.fetch_add(1) + 1);
}

}  // namespace

std::expected<void, AppError> start_enhancement(Shell& shell, const std::shared_ptr<WorkServices>& services,
                                                DocumentLock& document) {
    OpenDocument& doc = *document;
    // Bytes and jobs first, so that the state is never left running without a worker.
    auto bytes = document.current_bytes();
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    EnhanceRun run;
    run.jobs = enhance_jobs(doc);
    if (run.jobs.empty()) return std::unexpected(AppError::of(ErrorKind::NoWholePageScans));
    // Rotating and sharpening need the pixel operations: a failure to load them shows here.
    if (auto ready = pixelops::load(); !ready)
        return std::unexpected(AppError::of(ErrorKind::System, ready.error().text));
    run.source = {{doc.id, bytes->revision}, std::move(bytes->bytes)};
    run.document = doc.id;
    run.generation = doc.recognition_generation;
    run.total = run.jobs.size();
    run.state = doc.enhancement;
    run.pdfium = services->documents.pdfium_engine;
    run.app = services;
    {
        auto enhancement = doc.enhancement->lock();
        if (enhancement->running && enhancement->generation == run.generation)
            return std::unexpected(AppError::of(ErrorKind::EnhancementRunning));
        *enhancement = {run.generation, true, 0, run.total, std::nullopt};
    }
    log_line(*services->documents.log_sink, fmt::format("улучшение: старт, страниц {}", run.total));
    auto started = services->jobs.start(JobKey{JobArea::Enhancement, next_run_subject(doc.id)}, shell,
                                        services->documents.log_sink,
                                        [run = std::move(run)](JobContext& context) mutable {
                                            run_enhancement(run, context);
                                            give_back_memory();
                                        });
    if (!started) {
        doc.enhancement->lock()->running = false;
        return std::unexpected(AppError::of(ErrorKind::System, started.error().detail));
    }
    return {};
}

}  // namespace velkora
