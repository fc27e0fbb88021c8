#pragma once
// The engines of the run and how start-up loads them. Every load starts at once on a thread of
// its own: PDFium, which every page needs, the recognition engine (with the layout engine after
// it) and the font set. PDFium's thread is started a moment after the others, since no thread
// can start while its library is being bound. The first command that needs none of them is answered
// at once, and one that needs an engine waits for that engine alone (the PDFium lock waits for its
// binding; velkora-app-base/awaited.hpp for the others). Each engine is loaded once and never retried.
//
// The lines keep the order of a start-up that loads one engine after another: PDFium,
// recognition, layout, fonts. PDFium's line keeps its place: every line written after the loads
// start, also a command's, waits for it. The recognition engine reaches its readers once its
// lines are written; the font set at once, its line following the recognition lines. That the
// font set has not failed is known as soon as its first face is read, before the set itself.

#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "velkora-ai/key_store.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-app-base/log.hpp"
#include "velkora-documents/setup.hpp"
#include "velkora-work/assistant/settings_file.hpp"
#include "velkora-work/services.hpp"
#include "velkora-work/setup.hpp"
#include "velkora-app/recognition_hold.hpp"

namespace velkora {

// The loaders setup calls, each answering its result or its failure, whose text the log and the
// commands show. Tests replace them; default_engine_loaders() gives the program's own: PDFium
// fails with kind Render, recognition and layout with OcrEngine, the font set with Pdf. The engine
// loaders run on the load threads.
struct EngineLoaders {
    using Folder = std::optional<std::filesystem::path>;
    std::function<std::expected<PdfiumEngine, AppError>(const Folder&)> load_pdfium;
    std::function<std::expected<OcrModelPaths, AppError>(const Folder&)> find_ocr_models;
    std::function<std::expected<std::shared_ptr<const OcrEngine>, AppError>(const OcrModelPaths&)> build_ocr;
    std::function<std::expected<std::shared_ptr<const LayoutEngine>, AppError>(const std::filesystem::path&)>
        build_layout;
    // The font set; it calls `usable` once its first usable face is read, when the set is known
    // to load (and never when it then fails), so that whether fonts are unavailable is told
    // before the rest of the faces are read.
    std::function<std::expected<std::shared_ptr<const FontSet>, AppError>(const Folder&,
                                                                          const std::function<void()>& usable)>
        load_fonts;
    // The assistant's settings and keys; never fails.
    std::function<LoadedAiSettings(const std::filesystem::path& config_dir, ai::KeyStore& keys)> load_settings;
    // Where the profiles' keys live: the desktop's keyring in the window, memory elsewhere.
    std::function<std::shared_ptr<ai::KeyStore>()> open_key_store;
    // Where the platform account's tokens live: the keyring in the window, memory elsewhere.
    std::function<std::shared_ptr<ai::KeyStore>()> open_account_store;
    // When given, the recognition load waits for it; reading the recognition or layout engine, or
    // the recognition failure, lets it go (velkora-app/recognition_hold.hpp).
    std::shared_ptr<RecognitionHold> recognition_hold;
};

EngineLoaders default_engine_loaders();

// The running loads of PDFium, recognition and fonts. Destroying it waits for them.
class EngineLoads {
public:
    EngineLoads() = default;
    EngineLoads(EngineLoads&&) = default;
    EngineLoads& operator=(EngineLoads&&) = default;
    ~EngineLoads() = default;  // the threads join

    // Starts the loads. `documents` receives the PDFium lock and the futures of the font set and
    // of the failures, `work` the futures of the recognition and layout engines, at once (their
    // values arrive when loaded), for the layers' setups.
    static EngineLoads start(const EngineLoaders& loaders, const EngineLoaders::Folder& resources, LogSinkHandle log,
                             DocumentEngines& documents, WorkEngines& work);

    // Whether every load has ended and its lines are written.
    bool settled() const;
    // Whether the recognition or font engine is still being loaded (rather than only its lines
    // being written).
    bool loading() const;
    // Waits until every load has settled.
    void wait() const;
    // Waits for PDFium's binding, after which every line written so far is in the log.
    void wait_for_pdfium() const;

private:
    std::shared_future<void> settled_;
    std::shared_future<std::optional<std::string>> pdfium_;                // its failure, the last of its values
    std::shared_future<std::shared_ptr<const LayoutEngine>> recognition_;  // the last of its values
    std::shared_future<std::shared_ptr<const FontSet>> fonts_;
    std::vector<std::jthread> threads_;
};

}  // namespace velkora
