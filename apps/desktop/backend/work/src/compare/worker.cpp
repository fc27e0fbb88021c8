// The comparison worker: wait for recognition, extract, diff, store; every stage is sent.

#include <exception>

#include <fmt/format.h>

#include "velkora-work/compare/document_blocks.hpp"
#include "velkora-work/compare/jobs.hpp"
#include "velkora-work/services.hpp"

namespace velkora {
namespace {

using Side = CompareSide CompareFields::*;

// These two limits go into DiffOptions and are the same for every comparison, unlike the ignore
// flags, which come from the user's options.
constexpr std::size_t kMinMovedRun = 8;
constexpr std::size_t kMergeGap = 1;

const char* side_letter(Side side) { return side == &CompareFields::a ? "a" : "b"; }

// A sleep function set in the timings replaces the job's own pause, so the waiting loop can be
// driven without real delays.
void pause(const JobContext& job, const CompareTimings& timings) {
    if (timings.sleep) timings.sleep(timings.poll);
    else job.pause(timings.poll);
}

// compare_cancel and compare_close set `cancelled`; the end of the run stops the job.
bool cancelled(const CompareFields& fields, const JobContext& job) { return fields.cancelled || job.stop_requested(); }

// Plain values copied out of the document, so its lock is released before the session lock is
// taken to store them.
struct RecognitionLook {
    std::uint64_t done = 0, total = 0;
    bool running = false;
};

// One look at the recognition of a document, under the document's lock.
std::expected<RecognitionLook, AppError> look_at_recognition(WorkServices& state, std::uint64_t id) {
    auto document = lock_document(state.documents, id, ErrorKind::SideDocumentClosed);
    if (!document) return std::unexpected<AppError>(std::move(document.error()));
    const OpenDocument& doc = **document;
    RecognitionLook look;
    look.total = doc.scan_pages.size();
    auto recognition = doc.recognition->lock();
    // Counts from another generation do not describe the current document, so they are left at
    // zero. With 12 scan pages and 5 finished in an outdated state, the look is done 0, total 12,
    // not running, and the wait ends.
    if (recognition->generation == doc.recognition_generation) {
        look.done = recognition->finished_pages.size();
        look.running = recognition->running;
    }
    return look;
}

// Polls one side until its recognition is no longer running. The session and document locks are
// taken in turn, never together, so a status can be read between steps. Each call starts its own
// clock, which gives each side the full limit.
std::expected<void, AppError> wait_for_side_recognition(const JobContext& job, WorkServices& state,
                                                        CompareSession& session, Side side) {
    const CompareTimings& timings = state.compare_timings;
    const auto started = timings.now();
    while (true) {
        std::optional<std::uint64_t> id;
        {
            auto fields = session.fields.lock();
            if (cancelled(*fields, job)) return std::unexpected<AppError>(AppError::of(ErrorKind::Cancelled));
            id = ((*fields).*side).doc_id;
        }
        // A side without a document id has no recognition to wait for.
        if (!id) return {};
        const auto look = look_at_recognition(state, *id);
        if (!look) return std::unexpected<AppError>(look.error());
        {
            auto fields = session.fields.lock();
            ((*fields).*side).ocr_done = look->done;
            ((*fields).*side).ocr_total = look->total;
            // The counts are stored before this return, so the last numbers stay on the side after
            // the wait ends.
            if (!look->running) return {};
            // A cancel that came during the look is never overwritten by a waiting stage.
            if (cancelled(*fields, job)) return std::unexpected<AppError>(AppError::of(ErrorKind::Cancelled));
            fields->stage = CompareStage::waiting(side_letter(side), look->done, look->total);
            emit_compare_progress(job.progress, *fields);
        }
        // The limit is tested after a look that found recognition running, so a side that is
        // already finished passes even with a limit of zero.
        if (timings.now() - started > timings.side_limit)
            return std::unexpected<AppError>(AppError::of(ErrorKind::RecognitionTimeout));
        pause(job, timings);
    }
}

// Returns the text the side already has, or reads it from its open document. What is needed is
// copied out under the session lock first, because reading takes the document's lock and the
// cancel check locks the session again from inside it.
std::expected<compare::CompareDocument, AppError> extract_compare_side(const JobContext& job, WorkServices& state,
                                                                       CompareSession& session, Side side) {
    std::optional<compare::CompareDocument> text;
    std::string name;
    CompareOptions options;
    std::optional<std::uint64_t> id;
    {
        auto fields = session.fields.lock();
        const CompareSide& opened = (*fields).*side;
        text = opened.document;
        name = opened.name;
        options = fields->options;
        id = opened.doc_id;
    }
    if (text) return std::move(*text);
    // With neither text nor a document id there is nothing to read from.
    if (!id) return std::unexpected<AppError>(AppError::of(ErrorKind::SideWithoutDocument));
    auto document = lock_document(state.documents, *id, ErrorKind::SideDocumentClosed);
    if (!document) return std::unexpected<AppError>(std::move(document.error()));
    // compare_cancel and compare_close stop the reading between two pages.
    auto blocks = build_document_blocks(state.documents, **document, name, options.ignore_case, options.ignore_punct,
                                        [&] { return cancelled(*session.fields.lock(), job); });
    if (!blocks) return std::unexpected<AppError>(std::move(blocks.error()));
    ((*session.fields.lock()).*side).ocr_failed = blocks->pages_without_recognition;
    return std::move(blocks->document);
}

// Uses the clock from the timings, the same one that gave the start point. Fractions are cut off,
// so 1999.9 ms is logged as 1999.
std::uint64_t milliseconds_since(const CompareTimings& timings, CompareTimings::Clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(timings.now() - start).count());
}

// Steps 1 to 11 of the job; an error for the end step, or nothing once the result is
// stored and sent.
std::optional<AppError> run_job(const JobContext& job, WorkServices& state, CompareSession& session, std::uint64_t id) {
    // The sides are waited for one after the other, and extraction starts once both are through.
    for (const Side side : {&CompareFields::a, &CompareFields::b})
        if (auto waited = wait_for_side_recognition(job, state, session, side); !waited) return waited.error();
    set_compare_stage(job.progress, session, CompareStage::of(CompareStage::Kind::Extracting));
    const CompareTimings& timings = state.compare_timings;
    // Measured from here, so the logged time leaves out the wait for recognition.
    const auto work_started = timings.now();
    auto text_a = extract_compare_side(job, state, session, &CompareFields::a);
    if (!text_a) return text_a.error();
    auto text_b = extract_compare_side(job, state, session, &CompareFields::b);
    if (!text_b) return text_b.error();
    compare::DiffOptions options;
    {
        auto fields = session.fields.lock();
        // The cancel check and the stage change share one lock, so a cancel cannot slip in between
        // them and be covered by the diffing stage.
        if (cancelled(*fields, job)) return AppError::of(ErrorKind::Cancelled);
        fields->stage = CompareStage::of(CompareStage::Kind::Diffing);
        emit_compare_progress(job.progress, *fields);
        options.deadline = timings.diff_deadline;
        options.min_moved_run = kMinMovedRun;
        options.merge_gap = kMergeGap;
        options.ignore_case = fields->options.ignore_case;
        options.ignore_punct = fields->options.ignore_punct;
    }
    // The diff works on local texts without the session lock, so the status stays readable while
    // it runs.
    compare::CompareResult result = compare::diff_documents(*text_a, *text_b, options);
    const compare::CompareStats& s = result.summary;
    // The summary is a reference into result, so it has to be logged before result is moved into
    // the session.
    job.log_line(fmt::format("сравнение #{}: слов {} и {}, сходство {:.3f}, изменений {}, якорей {}, {} мс", id,
                             s.tokens_a, s.tokens_b, s.similarity, result.changes.size(), result.anchors.size(),
                             milliseconds_since(timings, work_started)));
    // Documents, result and stage change under one lock. A reader that sees the done stage
    // therefore also finds the summary, and the empty flags are computed from the stored texts.
    auto fields = session.fields.lock();
    fields->document_a = std::move(*text_a);
    fields->document_b = std::move(*text_b);
    fields->result = std::move(result);
    fields->stage = CompareStage::of(CompareStage::Kind::Done);
    emit_compare_progress(job.progress, *fields);
    return std::nullopt;
}

// The end step for an error: failed with the text, or cancelled when a cancel was asked for.
void end_compare_job(const JobContext& job, CompareSession& session, std::uint64_t id, AppError error) {
    job.log_line(fmt::format("сравнение #{}: {}", id, error.text()));
    auto fields = session.fields.lock();
    // A requested cancel takes precedence over the error itself: if reading fails after the user
    // cancelled, the stage becomes cancelled, not failed.
    fields->stage = cancelled(*fields, job) ? CompareStage::of(CompareStage::Kind::Cancelled)
                                            : CompareStage::failed(std::move(error).take_text());
    emit_compare_progress(job.progress, *fields);
}

}  // namespace

// Turns every outcome of run_job into a final stage. An exception becomes an internal error and
// takes the same end step as a returned one, so nothing escapes into the thread that runs the job.
void compare_worker(const JobContext& job, const std::shared_ptr<WorkServices>& state,
                    const std::shared_ptr<CompareSession>& session, std::uint64_t id) {
    std::optional<AppError> error;
    try {
        error = run_job(job, *state, *session, id);
    } catch (...) {
        error = AppError::of(ErrorKind::CompareInternal);
    }
    // On success run_job has already stored and sent the done stage.
    if (!error) return;
    try {
        end_compare_job(job, *session, id, std::move(*error));
    } catch (...) {
        // Nothing is left to report to: the stage could not even be written.
    }
}

}  // namespace velkora
