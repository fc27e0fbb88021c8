#pragma once
// The one application state, created at the end of setup and handed to every command.
//
// Parts fixed at setup are plain members, read without a lock. Every part that changes after
// setup sits behind its own lock (Guarded); no lock covers the whole state, and a command takes
// only the locks of the parts it touches. The documents lock guards only the list of tabs; each
// document has a lock of its own in its session (documents/session.hpp). Lock order: a
// document's lock, then the documents lock, then a document's summary lock; a document's lock
// before the PDFium lock, never the reverse; the documents lock, then the comparisons lock; the
// PDFium error lock before the recognition error lock; the log lock (inside LogSink) is always
// innermost. Worker threads keep clones of the shared handles they need and hold no lock of the
// state while they work.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkora/ai_policy.hpp"
#include "velkora/guarded.hpp"
#include "velkora/log.hpp"
#include "velkora/menu.hpp"
#include "velkora/documents/session.hpp"
#include "velkora-pdfium/engine.hpp"
#include "velkora/pending/assistant.hpp"
#include "velkora/compare/jobs.hpp"
#include "velkora/compare/session.hpp"
#include "velkora/fonts.hpp"
#include "velkora/jobs/job_registry.hpp"
#include "velkora/recognition/engines.hpp"

namespace velkora {

// The PDFium lock over the loaded engine, which is absent when PDFium did not load at start-up.
using pdfium::PdfiumEngine;
using pdfium::PdfiumHandle;

struct AppState {
    // Fixed at setup.
    std::filesystem::path config_dir;
    std::filesystem::path data_dir;
    std::vector<Policy> ai_policies;
    std::optional<std::string> fonts_error;
    std::shared_ptr<const LayoutEngine> layout_engine;
    std::shared_ptr<const FontSet> font_set;
    LogSinkHandle log_sink;
    PdfiumHandle pdfium_engine;
    CompareTimings compare_timings;

    // Each behind its own lock.
    Guarded<Settings> ai_settings;
    Guarded<std::map<std::string, Chat>> ai_chats;
    Guarded<std::optional<std::string>> pdfium_error;
    Guarded<std::shared_ptr<const OcrEngine>> ocr_engine;
    Guarded<std::optional<std::string>> ocr_error;
    Guarded<OpenDocuments> open_documents;
    Guarded<std::map<std::uint64_t, std::shared_ptr<CompareSession>>> comparisons;
    // Ids of the comparisons compare_close has closed, so that closing one again answers null
    // while an id that never named a comparison is refused.
    Guarded<std::set<std::uint64_t>> closed_comparisons;
    Guarded<ThemeMenuItems> theme_items;

    // Test hook: called by a save with the document's lock held, after its checks and just
    // before the file is written. Empty in the program; tests set it before any command runs.
    std::function<void()> before_save_write;

    // Ids of documents and comparisons: each new one takes the value after an increment by 1,
    // so the first id of a run is 1.
    std::atomic<std::uint64_t> next_document_id{0};

    std::uint64_t take_next_id() { return next_document_id.fetch_add(1) + 1; }

    // The running long work: comparisons, recognition, enhancement, assistant turns, scans and
    // printing; an assistant turn runs under its chat id. Has its own lock. Last, so that its
    // jobs are stopped before the other parts go.
    JobRegistry jobs;
};

}  // namespace velkora
