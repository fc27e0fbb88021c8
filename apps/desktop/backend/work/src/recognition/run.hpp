#pragma once
// One recognition run as its thread holds it: the jobs, the byte copy and the shared handles.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdfium/engine.hpp"
#include "velkora-pdfium/render_source.hpp"
#include "velkora-documents/recognition_state.hpp"
#include "velkora-work/jobs/job_context.hpp"
#include "velkora-work/recognition/engines.hpp"

namespace velkora {

struct OcrPageJob {
    std::uint64_t page = 0;  // position when the run started
    std::uint64_t key = 0;
    pdf::PageEntry entry;
};

struct RecognitionRun {
    std::vector<OcrPageJob> jobs;
    pdfium::RenderSource source;  // the document's bytes when the run started
    std::shared_ptr<const OcrEngine> engine;
    std::shared_ptr<const LayoutEngine> layout;  // may be null
    pdfium::PdfiumHandle pdfium;
    SharedRecognitionState state;
    std::uint64_t generation = 0;
    std::uint64_t total = 0;
    // The boxes of each page's own visible words, by page key, for pages that are not scans.
    std::map<std::uint64_t, std::vector<pdf::PdfRect>> own_text;
};

// The thread body: pages one after another, "ocr-progress" after each.
void run_recognition(RecognitionRun& run, const JobContext& context);

}  // namespace velkora
