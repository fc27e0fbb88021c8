#pragma once
// One enhancement run as its thread holds it.

#include <cstdint>
#include <memory>
#include <vector>

#include "velkora-pdfium/engine.hpp"
#include "velkora-pdfium/render_source.hpp"
#include "velkora-documents/enhancement_state.hpp"
#include "velkora-work/enhancement/enhancement.hpp"
#include "velkora-work/jobs/job_context.hpp"

namespace velkora {

struct WorkServices;

struct EnhanceRun {
    std::vector<EnhanceJob> jobs;
    pdfium::RenderSource source;  // the document's bytes when the run started
    std::uint64_t document = 0;   // its id
    std::uint64_t generation = 0;
    std::uint64_t total = 0;
    SharedEnhancementState state;
    pdfium::PdfiumHandle pdfium;
    // To store the result on the document at the end; held as the comparison holds it, so that
    // the state outlives the body.
    std::shared_ptr<WorkServices> app;
};

void run_enhancement(EnhanceRun& run, const JobContext& context);

}  // namespace velkora
