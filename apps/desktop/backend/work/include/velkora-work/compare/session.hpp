#pragma once
// One comparison job: its sides, options, stage, extracted texts and result behind the
// comparison lock, and the view of it (CompareStatus) that the start command, compare_status
// and the event "compare-progress" send.
//
// Threads: a CompareSession is shared by the registry (WorkServices::comparisons), its worker
// thread and any command using it at the moment. Lock order: the documents lock, then the
// registry lock, then one comparison's lock. Events are sent under the comparison lock, so the
// events of one comparison leave in the order of its stage changes; sending only hands the
// event to the shell and never waits for the main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velkora-compare/diff.hpp"
#include "velkora-compare/document.hpp"
#include "velkora-json/json_text.hpp"
#include "velkora-app-base/guarded.hpp"
#include "velkora-work/compare/sides.hpp"
#include "velkora-work/jobs/job_context.hpp"

namespace velkora {

class Shell;

struct CompareOptions {
    bool ignore_punct = false;
    bool ignore_case = false;
};

// {"ignorePunct", "ignoreCase"}: a missing key is false, other keys are ignored. Error: the
// reader's description (a Shape error) of a value that is not an object or a key that is not a
// boolean.
std::expected<CompareOptions, JsonError> read_compare_options(const Json& value);

struct CompareStage {
    enum class Kind : std::uint8_t { Opening, WaitingOcr, Extracting, Diffing, Done, Failed, Cancelled };
    Kind kind = Kind::Opening;
    std::string side;                   // WaitingOcr: "a" or "b"
    std::uint64_t done = 0, total = 0;  // WaitingOcr
    std::string error;                  // Failed

    static CompareStage of(Kind kind) { return {kind, {}, 0, 0, {}}; }
    static CompareStage waiting(std::string side, std::uint64_t done, std::uint64_t total) {
        return {Kind::WaitingOcr, std::move(side), done, total, {}};
    }
    static CompareStage failed(std::string error) { return {Kind::Failed, {}, 0, 0, std::move(error)}; }
};

// {"stage": "opening"}, {"stage": "waitingOcr", "side", "done", "total"}, ..., {"stage":
// "failed", "error"}.
Json compare_stage_json(const CompareStage& stage);

// Every field of one comparison, under its lock.
struct CompareFields {
    std::uint64_t id = 0;
    CompareSide a, b;
    std::vector<std::uint64_t> held_document_ids;  // hidden documents this comparison keeps
    CompareOptions options;
    CompareStage stage;
    std::optional<compare::CompareDocument> document_a, document_b;  // once extracted
    std::optional<compare::CompareResult> result;
    bool cancelled = false;  // set by compare_cancel and compare_close; never cleared
};

struct CompareSession {
    explicit CompareSession(CompareFields initial) : fields(std::move(initial)) {}
    Guarded<CompareFields> fields;
};

struct CompareStatus {
    std::uint64_t id = 0;
    CompareSide a, b;  // without their comparable texts
    CompareStage stage;
    std::optional<compare::CompareStats> summary;
    bool empty_a = false, empty_b = false;  // the side's text was extracted and has no token
};

// Called with the comparison lock held.
CompareStatus compare_status_snapshot(const CompareFields& fields);
// {"id", "a", "b", "stage", "summary", "emptyA", "emptyB"}.
Json serialize_compare_status(const CompareStatus& status);

// Sends "compare-progress" with the comparison's status; the caller holds the comparison lock.
void emit_compare_progress(const ProgressEmitter& progress, const CompareFields& fields);
// Replaces the stage and sends "compare-progress", under the comparison lock.
void set_compare_stage(const ProgressEmitter& progress, CompareSession& session, CompareStage stage);

// For close_document: marks every side that is document `id` as closed and records `id`, once,
// among the comparison's held documents; true when a side was that document. Takes the
// comparison lock.
bool release_closed_document(CompareSession& session, std::uint64_t id);

}  // namespace velkora
