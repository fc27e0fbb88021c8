#pragma once
// What the enhancement of a document's scans keeps: the state of its run, shared with the run's
// thread behind its own lock, and the enhanced pictures of the last finished run.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-app-base/guarded.hpp"

namespace velkora {

// The state of a document's enhancement run. Its values count only while `generation` equals
// the document's generation; 0 before the first run.
struct EnhancementState {
    std::uint64_t generation = 0;
    bool running = false;
    std::uint64_t done = 0;            // pages processed so far in the run
    std::uint64_t total = 0;           // pages in the run
    std::optional<std::string> error;  // the error of the last page that failed in the run
};

using SharedEnhancementState = std::shared_ptr<Guarded<EnhancementState>>;

// The enhanced page pictures of the last enhancement run and the deskew angle of each page, by
// page identity (velkora-documents/edit_log.hpp). The pictures are immutable and shared with every
// copy of the edit log.
struct EnhancedScans {
    std::map<std::uint64_t, std::shared_ptr<const pdf::JpegImage>> pages;
    std::map<std::uint64_t, float> angles;  // degrees
};

}  // namespace velkora
