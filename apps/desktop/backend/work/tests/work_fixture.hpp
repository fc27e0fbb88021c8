#pragma once
// The work layer's services as its tests use them, without the application: the document layer's
// (DocumentsHarness: missing engines, a shell without a window, the run's log) and the work
// services over them, set up with no recognition or layout engine (velkora-work/setup.hpp). Running jobs use the shell:
// they are stopped and awaited before it goes.

#include "velkora-work/services.hpp"
#include "velkora-work/setup.hpp"

#include "documents_fixture.hpp"

namespace velkora::test_support {

struct WorkHarness : DocumentsHarness {
    WorkServices work{documents};

    WorkHarness() { set_up_work(work, {}); }
    ~WorkHarness() { work.jobs.stop_all(); }
};

// The services of the harness, as the helpers shared with the application's tests reach them.
inline WorkServices& work_services(WorkHarness& h) { return h.work; }
inline DocumentServices& document_services(WorkHarness& h) { return h.documents; }

}  // namespace velkora::test_support
