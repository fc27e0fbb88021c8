#pragma once
// The loaded PDFium engine and the lock every PDFium call runs under.

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "velkora-pdfium/document_cache.hpp"
#include "velkora-pdfium/render_error.hpp"

namespace velkora::pdfium {

// PDFium bound for this process, with its document cache. Created once at start-up by
// load_pdfium_engine. Not thread-safe: use it only under the PDFium lock (PdfiumLock).
class PdfiumEngine {
public:
    PdfiumEngine(std::filesystem::path library_path, const detail::PdfiumBinding& binding);

    // The file the library was loaded from, for the start-up log line.
    const std::filesystem::path& library_path() const { return library_path_; }

    PdfiumDocumentCache& document_cache() { return cache_; }
    const PdfiumDocumentCache& document_cache() const { return cache_; }

private:
    std::filesystem::path library_path_;
    PdfiumDocumentCache cache_;
};

// Finds, loads and binds PDFium from the candidates of find_pdfium_library(resource_folder).
// See load_pdfium_engine_from.
std::expected<PdfiumEngine, RenderError> load_pdfium_engine(
    const std::optional<std::filesystem::path>& resource_folder);

// Tries the candidates in order, skipping those that are not regular files; the first that loads
// and exports every function the binding needs wins. The first success binds the library for the
// whole process and initialises the library, once; the library is never unloaded. Later calls
// share that binding: a candidate that is a different PDFium library is refused.
// Fails with RenderErrorKind::NotFound: the candidates joined by ", ", and when some file existed
// but did not load or bind, "; файл есть, но не привязался: " and "<path>: <reason>" entries
// joined by "; ".
std::expected<PdfiumEngine, RenderError> load_pdfium_engine_from(
    std::span<const std::filesystem::path> candidates);

// The PDFium lock over the engine of the run, absent when loading failed. The application state
// and the worker threads share it through a PdfiumHandle; whoever renders holds the lock only
// while PDFium draws.
class PdfiumLock {
public:
    explicit PdfiumLock(std::optional<PdfiumEngine> engine) : engine_(std::move(engine)) {}

    // Holds the lock while it lives; engine() is null when no engine was loaded.
    class Guard {
    public:
        PdfiumEngine* engine() const { return engine_; }

    private:
        friend class PdfiumLock;
        Guard(std::mutex& mutex, PdfiumEngine* engine) : lock_(mutex), engine_(engine) {}
        std::unique_lock<std::mutex> lock_;
        PdfiumEngine* engine_;
    };

    Guard lock() { return Guard(mutex_, engine_ ? &*engine_ : nullptr); }

private:
    std::mutex mutex_;
    std::optional<PdfiumEngine> engine_;
};

using PdfiumHandle = std::shared_ptr<PdfiumLock>;

}  // namespace velkora::pdfium
