#pragma once
// What long work uses of the application: the document services it reaches, the recognition and
// layout engines, the comparisons and the registry of running jobs. The application state holds
// these services beside the document services (velkora-app/app_state.hpp); a command hands them on.
// This layer's own tests make these services alone, over the document layer's test services and a
// shell without a window (`WorkHarness`, work/tests/work_fixture.hpp), or the parts they use by
// hand (a job registry, a platform client over a scripted server); the application's tests reach
// them through the state their harness sets up (`Harness::state().work`,
// app/tests/app_fixture.hpp).
//
// Parts fixed at setup are plain members, read without a lock; every part that changes after
// setup sits behind its own lock. Besides the order of the document services: the documents
// lock, then the comparisons lock. Worker threads keep clones of the shared handles they need
// and hold no lock of the services while they work.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "velkora-app-base/guarded.hpp"
#include "velkora-documents/services.hpp"
#include "velkora-work/assistant/turn_documents.hpp"
#include "velkora-work/compare/jobs.hpp"
#include "velkora-work/compare/session.hpp"
#include "velkora-work/jobs/job_registry.hpp"
#include "velkora-work/recognition/engines.hpp"

namespace velkora {

struct WorkServices {
    explicit WorkServices(DocumentServices& document_services) : documents(document_services) {}
    WorkServices(const WorkServices&) = delete;
    WorkServices& operator=(const WorkServices&) = delete;

    // The document services of the same application, which outlive these.
    DocumentServices& documents;

    // Fixed at setup.
    CompareTimings compare_timings;

    // Loaded from start-up on a thread of their own, beside the document services' font set; a
    // read waits for that load. The layout engine arrives with the recognition engine and may be
    // absent silently.
    AwaitedEngine<OcrEngine> ocr_engine;
    AwaitedEngine<LayoutEngine> layout_engine;

    // Each behind its own lock.
    Guarded<std::map<std::uint64_t, std::shared_ptr<CompareSession>>> comparisons;
    // Ids of the comparisons compare_close has closed, so that closing one again answers null
    // while an id that never named a comparison is refused.
    Guarded<std::set<std::uint64_t>> closed_comparisons;
    // The assistant's views of open documents, reused by later turns; has its own lock.
    TurnDocuments turn_documents;

    // The running long work: comparisons, recognition, enhancement, assistant turns, the sign-in's
    // polls, scans, printing and the update's download; an assistant turn runs under its chat id.
    // Has its own lock. Last, so that its jobs are stopped before the other parts go.
    JobRegistry jobs;
};

}  // namespace velkora
