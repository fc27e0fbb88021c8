/*
 * Starts text recognition for chosen pages of an open document on a background job. The document's
 * bytes, page entries and own text boxes are gathered before the job starts, so the thread works
 * from what the document held at that moment. Pages waiting for a result are recorded by identity
 * key in the recognition state, which the document and the run share under its lock. They are
 * marked before the start and unmarked again if the job can't be started.
 */
#include "velkora-work/recognition/background.hpp"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "velkora-pdf/page_words.hpp"
#include "velkora-app-base/memory.hpp"
#include "velkora-documents/edit_log.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-work/services.hpp"

#include "recognition/run.hpp"

namespace velkora {
namespace {

// Runs of one document may overlap (a page operation adds one), so each has its own job key.
std::string next_run_subject(std::uint64_t document) {
    static std::atomic<std::uint64_t> runs{0};
    return fmt::format("{}/{}", document, runs.fetch_add(1) + 1);
}

std::map<std::uint64_t, std::vector<pdf::PdfRect>> own_text_boxes(const OpenDocument& document,
                                                                  const std::vector<OcrPageJob>& jobs) {
    std::map<std::uint64_t, std::vector<pdf::PdfRect>> boxes;
    for (const OcrPageJob& job : jobs) {
        // Scanned pages get no boxes. The binary search needs scan_pages to be in ascending order.
        if (std::ranges::binary_search(document.scan_pages, job.page)) continue;
        const auto words = pdf::page_words(*document.pdf, job.page);
        // A page whose words can't be read is treated like one without text of its own.
        if (!words) continue;
        std::vector<pdf::PdfRect> visible;
        for (const pdf::PdfWord& word : *words)
            if (!word.invisible) visible.push_back({word.bbox.x0, word.bbox.y0, word.bbox.x1, word.bbox.y1});
        // Pages without visible words get no entry, so a missing key means there is nothing to
        // keep clear of.
        if (!visible.empty()) boxes[job.key] = std::move(visible);
    }
    return boxes;
}

}  // namespace

Json progress_json(const ProgressPayload& payload) {
    Json out = Json::object();
    out["generation"] = payload.generation;
    out["page"] = payload.page;
    out["done"] = payload.done;
    out["total"] = payload.total;
    out["finished"] = payload.finished;
    // The key is present even without an error, with null as its value.
    out["error"] = payload.error ? Json(*payload.error) : Json(nullptr);
    return out;
}

void spawn_recognition_worker(Shell& shell, WorkServices& state, OpenDocument& document,
                              const std::vector<std::uint64_t>& pages) {
    if (pages.empty()) return;
    std::shared_ptr<const OcrEngine> engine = state.ocr_engine.shared();
    // Without a loaded engine nothing is marked as pending and no job starts; the layout engine,
    // by contrast, may be null.
    if (!engine) return;
    auto bytes = shared_document_bytes(document);
    if (!bytes) return;

    RecognitionRun run;
    run.source = pdfium::anonymous_render_source(std::move(*bytes));
    run.engine = std::move(engine);
    run.layout = state.layout_engine.shared();
    run.pdfium = state.documents.pdfium_engine;
    run.state = document.recognition;
    run.generation = document.recognition_generation;
    run.total = pages.size();

    const std::vector<std::uint64_t> keys = page_identity_list(document);
    // A page with no identity in the list uses its position as the key.
    const auto key_of = [&keys](std::uint64_t page) { return page < keys.size() ? keys[page] : page; };
    for (const std::uint64_t page : pages) {
        if (page >= document.page_count()) continue;
        auto entry = pdf::page_entry(*document.pdf, page);
        if (!entry) continue;
        run.jobs.push_back({page, key_of(page), std::move(*entry)});
    }
    // This needs run.jobs to be complete, since it goes through the jobs and not the requested
    // pages.
    run.own_text = own_text_boxes(document, run.jobs);

    // Only pages with a job wait for one.
    std::vector<std::uint64_t> marked;
    {
        auto recognition = document.recognition->lock();
        recognition->page_identities = keys;
        // marked holds only the keys this call added. If 7 was already pending and the jobs are 7
        // and 8, only 8 is marked, so a failed start removes 8 and leaves 7 to the run that is
        // waiting for it.
        for (const OcrPageJob& job : run.jobs)
            if (recognition->pending_identities.insert(job.key).second) marked.push_back(job.key);
        recognition->running = !recognition->pending_identities.empty();
    }
    log_line(*state.documents.log_sink,
             fmt::format("распознавание: старт, страниц {}, поколение {}", pages.size(), run.generation));

    const SharedRecognitionState shared = document.recognition;
    // run is moved into the job here, so the failure path below relies only on shared and marked.
    auto started = state.jobs.start(JobKey{JobArea::Recognition, next_run_subject(document.id)}, shell,
                                    state.documents.log_sink, [run = std::move(run)](JobContext& context) mutable {
                                        run_recognition(run, context);
                                        give_back_memory();
                                    });
    if (!started) {
        // No thread: its pages wait for nobody.
        auto recognition = shared->lock();
        for (const std::uint64_t key : marked) recognition->pending_identities.erase(key);
        // Worked out afresh instead of set to false, because an overlapping run may still have
        // pages pending.
        recognition->running = !recognition->pending_identities.empty();
    }
}

}  // namespace velkora
