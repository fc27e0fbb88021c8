#pragma once
// What document work uses of the application, in place of the whole state: the open tabs, the
// font set, the log and PDFium fixed at setup, the sequence of ids, and the recognition of
// scanned pages that opening, saving and page changes ask for, which reaches the work layer's
// background recognition as a callback. The application state holds these services beside those
// of the work layer, which reach them too; a command hands them on. This layer's own tests make
// these services alone, with missing engines, over a shell without a window
// (`DocumentsHarness`, documents/tests/documents_fixture.hpp); the application's tests reach them
// through the state their harness sets up (`Harness::state().documents`,
// app/tests/app_fixture.hpp).
//
// Parts fixed at setup are plain members, read without a lock; every part that changes after
// setup sits behind its own lock. Lock order: a document's lock, then the documents lock, then a
// document's summary lock; a document's lock before the PDFium lock, never the reverse; the log
// lock (inside LogSink) is always innermost.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkora-pdfium/engine.hpp"
#include "velkora-app-base/awaited.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-app-base/guarded.hpp"
#include "velkora-app-base/log.hpp"
#include "velkora-documents/fonts.hpp"
#include "velkora-documents/session.hpp"

namespace velkora {

class Shell;
struct OpenDocument;

// The PDFium lock over the loaded engine, which is absent when PDFium did not load at start-up.
using pdfium::PdfiumEngine;
using pdfium::PdfiumHandle;

// Asked to start a run that recognises `pages` of the document under its current recognition
// generation, while the caller holds the document.
using RecognitionRequest =
    std::function<void(Shell& shell, OpenDocument& document, const std::vector<std::uint64_t>& pages)>;

struct DocumentServices {
    DocumentServices() = default;
    DocumentServices(const DocumentServices&) = delete;
    DocumentServices& operator=(const DocumentServices&) = delete;

    // Fixed at setup.
    LogSinkHandle log_sink;
    PdfiumHandle pdfium_engine;  // its lock waits for the binding when start-up still binds it

    // Loaded on threads of their own from start-up and fixed once they arrive: a read waits for
    // that load alone (velkora-app-base/awaited.hpp). Exactly one of an engine and its text is present.
    AwaitedEngine<FontSet> font_set;                   // none when the font set did not load
    Awaited<std::optional<std::string>> fonts_error;   // why it did not load
    Awaited<std::optional<std::string>> ocr_error;     // why recognition is unavailable
    Awaited<std::optional<std::string>> pdfium_error;  // why PDFium did not load

    // Each behind its own lock.
    Guarded<OpenDocuments> open_documents;
    // What the save dialog found at each path it answered, when it answered: the file the user
    // agreed there to replace, or none when nothing was there. Taken by the save to that path.
    Guarded<std::map<std::filesystem::path, std::optional<FileIdentity>>> save_choices;

    // Hears the requests for recognition; set with the application state, before any command
    // runs. Empty: nothing is recognised.
    RecognitionRequest recognition_request;

    // Test hook: called by a save with the document's lock held, after its checks and just
    // before the file is written. Empty in the program; tests set it before any command runs.
    std::function<void()> before_save_write;

    // Ids of documents and comparisons: each new one takes the value after an increment by 1,
    // so the first id of a run is 1.
    std::uint64_t take_next_id() { return next_id_.fetch_add(1) + 1; }

    // Hands the pages to recognition_request, when one is set.
    void recognise_pages(Shell& shell, OpenDocument& document, const std::vector<std::uint64_t>& pages);

private:
    std::atomic<std::uint64_t> next_id_{0};
};

// Resets the document's recognition to its recognition generation (no results, no deskew
// angles, nothing pending, no error) and asks for a run over its pages to recognise.
void start_recognition(Shell& shell, DocumentServices& services, OpenDocument& document);

}  // namespace velkora
