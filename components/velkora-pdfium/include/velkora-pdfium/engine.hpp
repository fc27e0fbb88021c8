#pragma once
// The loaded PDFium engine and the lock every PDFium call runs under.

#include <condition_variable>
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
std::expected<PdfiumEngine, RenderError> load_pdfium_engine_from(std::span<const std::filesystem::path> candidates);

// The PDFium lock over the engine of the run, absent when loading failed. The application state
// and the worker threads share it through a PdfiumHandle; whoever renders holds the lock only
// while PDFium draws. The engine may still be binding on a thread of its own when the lock is
// made (`awaiting`): whoever locks it first waits for that binding, once.
class PdfiumLock {
public:
    explicit PdfiumLock(std::optional<PdfiumEngine> engine) : engine_(std::move(engine)), bound_(true) {}

    // A lock whose engine is given later by provide().
    static std::shared_ptr<PdfiumLock> awaiting() { return std::shared_ptr<PdfiumLock>(new PdfiumLock()); }

    // Gives the engine of an awaiting lock (none when binding failed) and lets its waiters in.
    // Called once.
    void provide(std::optional<PdfiumEngine> engine) {
        {
            std::lock_guard guard(mutex_);
            engine_ = std::move(engine);
            bound_ = true;
        }
        bound_changed_.notify_all();
    }

    // Holds the lock while it lives; engine() is null when no engine was loaded.
    class Guard {
    public:
        PdfiumEngine* engine() const { return engine_; }

    private:
        friend class PdfiumLock;
        Guard(std::unique_lock<std::mutex> lock, PdfiumEngine* engine) : lock_(std::move(lock)), engine_(engine) {}
        std::unique_lock<std::mutex> lock_;
        PdfiumEngine* engine_;
    };

    // Waits for the engine when it is still binding.
    Guard lock() {
        std::unique_lock held(mutex_);
        bound_changed_.wait(held, [this] { return bound_; });
        PdfiumEngine* engine = engine_ ? &*engine_ : nullptr;
        return Guard(std::move(held), engine);
    }

private:
    PdfiumLock() = default;

    std::mutex mutex_;
    std::condition_variable bound_changed_;
    std::optional<PdfiumEngine> engine_;
    bool bound_ = false;
};

using PdfiumHandle = std::shared_ptr<PdfiumLock>;

}  // namespace velkora::pdfium
