// Starting a comparison, the registry look-up and the release of held documents.

#include <algorithm>

#include <fmt/format.h>

#include "velkora-work/compare/jobs.hpp"
#include "velkora-work/services.hpp"

namespace velkora {
namespace {

// Both parts must match: two plain files with no document id are the same source when their paths
// are equal, while equal paths with different ids count as two sources.
bool same_source(const CompareSide& a, const CompareSide& b) { return a.path == b.path && a.doc_id == b.doc_id; }

// The reason a scanned side cannot be compared, when no recognition engine is loaded.
std::optional<AppError> missing_recognition(WorkServices& state) {
    if (state.ocr_engine) return std::nullopt;
    // The recorded load error is the more precise reason, and the general text about models stands
    // in when none was recorded.
    const std::optional<std::string> reason = state.documents.ocr_error.get();
    return AppError::of(ErrorKind::ScanNeedsRecognition, reason.value_or(models_not_loaded_text()));
}

// The worker as a job of its own. A thread the system refuses ends the job as failed, so it
// never stays at "opening". The job holds the state: the state outlives its jobs.
void start_worker(Shell& app, const std::shared_ptr<WorkServices>& state,
                  const std::shared_ptr<CompareSession>& session, std::uint64_t id) {
    auto started = state->jobs.start(
        compare_job_key(id), app, state->documents.log_sink,
        [state, session, id](JobContext& job) { compare_worker(job, state, session, id); });
    if (started) return;
    log_line(*state->documents.log_sink,
             fmt::format("сравнение #{}: поток не запущен: {}", id, started.error().detail));
    // No worker exists on this path, so the final stage has to be written and sent here.
    auto fields = session->fields.lock();
    fields->stage = CompareStage::failed(AppError::of(ErrorKind::CompareInternal).text());
    emit_compare_progress(ProgressEmitter(app, JobArea::Comparison), *fields);
}

}  // namespace

// Opens both sides, checks that they can be compared, registers the session and starts its worker.
// Every refusal after the first opening goes through fail, so documents taken for a comparison
// that never begins are given back.
std::expected<CompareStatus, AppError> start_compare(Shell& app, const std::shared_ptr<WorkServices>& state,
                                                     const SourceDto& source_a, const SourceDto& source_b,
                                                     CompareOptions options) {
    std::vector<std::uint64_t> held;
    // It captures held by reference and therefore releases whatever has been collected by the time
    // of the failure: nothing yet, the documents of one side, or those of both.
    const auto fail = [&](AppError error) {
        release_held_documents(*state, held);
        return std::unexpected<AppError>(std::move(error));
    };
    auto a = open_compare_side(app, *state, source_a, options.ignore_case, options.ignore_punct, held);
    if (!a) return fail(std::move(a.error()));
    auto b = open_compare_side(app, *state, source_b, options.ignore_case, options.ignore_punct, held);
    if (!b) return fail(std::move(b.error()));
    if (same_source(*a, *b)) return fail(AppError::of(ErrorKind::SameSource));
    // Recognition matters only when a side has scanned pages; two sides with ocr_total 0 can be
    // compared without an engine.
    if (a->ocr_total > 0 || b->ocr_total > 0)
        if (auto reason = missing_recognition(*state)) return fail(std::move(*reason));

    const std::uint64_t id = state->documents.take_next_id();
    // The names and formats are logged before the sides are moved into the fields below.
    log_line(*state->documents.log_sink,
             fmt::format("сравнение #{}: «{}» ({}) ↔ «{}» ({})", id, a->name, a->format, b->name, b->format));
    CompareFields fields;
    fields.id = id;
    fields.a = std::move(*a);
    fields.b = std::move(*b);
    fields.held_document_ids = std::move(held);
    fields.options = options;
    auto session = std::make_shared<CompareSession>(std::move(fields));
    // The snapshot is taken before the worker starts, so the caller gets the initial stage. Later
    // changes, including a thread that failed to start, arrive as progress messages. The temporary
    // lock ends with this statement, before the registry is locked.
    CompareStatus status = compare_status_snapshot(*session->fields.lock());
    // Registration comes before the start, so the id can be looked up and the held documents count
    // as used by the time the worker runs.
    state->comparisons.lock()->emplace(id, session);
    start_worker(app, state, session, id);
    return status;
}

// The caller receives its own shared pointer, so the session remains valid after the registry lock
// is released, even if the entry is then removed.
std::expected<std::shared_ptr<CompareSession>, AppError> find_compare_session(WorkServices& state, std::uint64_t id) {
    auto comparisons = state.comparisons.lock();
    const auto found = comparisons->find(id);
    if (found == comparisons->end()) return std::unexpected<AppError>(AppError::of(ErrorKind::NoSuchComparison));
    return found->second;
}

// Closes the hidden documents in ids that no registered comparison holds. A comparison giving up
// its own documents must already be out of the registry, or its own list would keep them open.
void release_held_documents(WorkServices& state, const std::vector<std::uint64_t>& ids) {
    std::vector<SharedSession> released;
    {
        // The lock order is documents, comparisons, then the fields of one session. Code that
        // needs several of these must take them in the same order to avoid a deadlock.
        auto documents = state.documents.open_documents.lock();
        auto comparisons = state.comparisons.lock();
        for (const std::uint64_t id : ids) {
            const bool still_used = std::any_of(comparisons->begin(), comparisons->end(), [id](const auto& entry) {
                const auto fields = entry.second->fields.lock();
                const auto& held = fields->held_document_ids;
                return std::find(held.begin(), held.end(), id) != held.end();
            });
            if (still_used) continue;
            auto& hidden = documents->hidden;
            const auto found = std::find_if(hidden.begin(), hidden.end(),
                                            [id](const SharedSession& d) { return d->id() == id; });
            // An id that is not among the hidden documents is skipped. This also covers a repeated
            // id: the first pass removes the entry, the second finds nothing, and the document is
            // closed once.
            if (found == hidden.end()) continue;
            // The pointer is kept before the entry is erased, so that the session can be closed
            // after both locks are gone.
            released.push_back(*found);
            hidden.erase(found);
        }
    }
    // A document's lock is never taken under the documents lock.
    for (SharedSession& session : released) close_session(std::move(session));
}

}  // namespace velkora
