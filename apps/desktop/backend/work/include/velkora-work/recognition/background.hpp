#pragma once
// The background recognition of a document's scanned pages: one thread per run, its pages one
// after another, each rendered, recognised (with the orientation search), given layout roles,
// skew and ruled lines, and stored in the document's RecognitionState; "ocr-progress" after
// every page.
//
// Threads: the starters run inside a command that holds the document's lock; a run holds shared
// handles of the engines, the PDFium slot, the log and the RecognitionState, never the
// document. It takes the RecognitionState lock four times per page and never together with the
// PDFium lock. A changed generation (a save, a close) ends it silently.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velkora-json/json_text.hpp"

namespace velkora {

class Shell;
struct WorkServices;
struct OpenDocument;

// The payload of "ocr-progress" and "enhance-progress".
struct ProgressPayload {
    std::uint64_t generation = 0;
    std::uint64_t page = 0;  // 0-based, the page just handled
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    bool finished = false;
    std::optional<std::string> error;
};

// {"generation", "page", "done", "total", "finished", "error"} in this order.
Json progress_json(const ProgressPayload& payload);

// Starts one run over `pages` under the document's current recognition generation. Nothing
// starts for an empty list, without an engine or without the document's bytes. What the document
// services' recognition_request calls in the application; start_recognition
// (velkora-documents/services.hpp) first resets the document's recognition.
void spawn_recognition_worker(Shell& shell, WorkServices& state, OpenDocument& document,
                              const std::vector<std::uint64_t>& pages);

}  // namespace velkora
