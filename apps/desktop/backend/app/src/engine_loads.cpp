/*
 * Loads PDFium, the recognition and layout engines and the fonts on three background threads, so
 * that start returns without waiting for them. Results and failure texts travel through promises
 * whose shared futures are handed to the document and work engines before a thread starts. The
 * font thread writes its log line after the recognition lines and then marks both loads as
 * settled; PDFium is tracked apart. Where a recognition hold is set, recognition begins only once
 * it lets go, which a reader's `wanted` callback brings about.
 */
#include "velkora-app/engine_loads.hpp"

#include <fmt/format.h>

#include "velkora-app-base/text.hpp"

namespace velkora {
namespace {

// A result given once and read by many. The promise must be declared before the future, whose
// initialiser uses it.
template <class T>
struct Outcome {
    std::promise<T> promise;
    std::shared_future<T> future = promise.get_future().share();
};

// The layout result is given last, after the recognition log lines, so its future also marks the
// end of the whole load.
struct RecognitionLoad {
    Outcome<std::shared_ptr<const OcrEngine>> engine;
    Outcome<std::optional<std::string>> error;
    Outcome<std::shared_ptr<const LayoutEngine>> layout;
};

struct FontLoad {
    Outcome<std::shared_ptr<const FontSet>> set;
    Outcome<std::optional<std::string>> error;
};

// PDFium, bound with its line written in the place held for it; the lock lets its waiters in once
// the failure text is given.
void bind_pdfium(const EngineLoaders& loaders, const EngineLoaders::Folder& resources, HeldLogLine& line,
                 pdfium::PdfiumLock& lock, std::promise<std::optional<std::string>>& failure) {
    auto engine = loaders.load_pdfium(resources);
    if (!engine) {
        // The text is logged before take_text moves it out of the error.
        line.write(fmt::format("PDFium не загружен: {}", engine.error().text()));
        failure.set_value(std::move(engine.error()).take_text());
        lock.provide(std::nullopt);
        return;
    }
    line.write(fmt::format("PDFium загружен: {}", path_text(engine->library_path())));
    failure.set_value(std::nullopt);
    lock.provide(std::move(*engine));
}

// The recognition engine, then the layout engine, which is looked for afresh only when
// recognition loaded; a failed search that second time is silent.
void load_recognition(const EngineLoaders& loaders, const EngineLoaders::Folder& resources, const LogSink& log,
                      RecognitionLoad& load) {
    // Blocks this thread until the hold is released, so the models are not loaded before that.
    if (loaders.recognition_hold) loaders.recognition_hold->wait();
    auto models = loaders.find_ocr_models(resources);
    auto ocr = models ? loaders.build_ocr(*models)
                      : std::expected<std::shared_ptr<const OcrEngine>, AppError>(std::unexpected(models.error()));
    std::shared_ptr<const LayoutEngine> layout;
    if (ocr) {
        log_line(log, "распознавание: модели загружены");
        if (auto again = loaders.find_ocr_models(resources)) {
            if (auto built = loaders.build_layout(again->layout_model)) {
                log_line(log, "разметка страницы: модель загружена");
                layout = std::move(*built);
            } else {
                log_line(log, fmt::format("разметка страницы недоступна: {}", built.error().text()));
            }
        }
        load.error.promise.set_value(std::nullopt);
        load.engine.promise.set_value(std::move(*ocr));
    } else {
        log_line(log, fmt::format("распознавание недоступно: {}", ocr.error().text()));
        load.error.promise.set_value(std::move(ocr.error()).take_text());
        // A failed load still gives a null engine: a promise left unset would keep its readers
        // waiting or throw at them.
        load.engine.promise.set_value(nullptr);
    }
    // Given on every path, null when there is no layout engine; load_fonts waits for it.
    load.layout.promise.set_value(std::move(layout));
}

// The font set, loaded beside recognition and given to its readers at once; that it has no
// failure is given as soon as the loader knows. Its line waits for the recognition lines.
void load_fonts(const EngineLoaders& loaders, const EngineLoaders::Folder& resources, const LogSink& log,
                const std::shared_future<std::shared_ptr<const LayoutEngine>>& recognition_written, FontLoad& load) {
    bool told_usable = false;
    const auto usable = [&] {
        // The loader may call this early, and it is called again below on success; setting a
        // promise twice throws.
        if (told_usable) return;
        told_usable = true;
        load.error.promise.set_value(std::nullopt);
    };
    auto fonts = loaders.load_fonts(resources, usable);
    // The line is made now because the fonts or the error are moved away before it is written.
    const std::string line = fonts ? fmt::format("шрифты: набор загружен, начертаний {}", (*fonts)->faces.size())
                                   : fmt::format("шрифты: набор недоступен: {}", fonts.error().text());
    if (fonts) {
        usable();
        load.set.promise.set_value(std::move(*fonts));
    } else {
        // Once the fonts were reported usable, the failure result is already given; a later error
        // shows in the log line and the null set.
        if (!told_usable) load.error.promise.set_value(std::move(fonts.error()).take_text());
        load.set.promise.set_value(nullptr);
    }
    recognition_written.wait();
    log_line(log, line);
}

}  // namespace

EngineLoads EngineLoads::start(const EngineLoaders& loaders, const EngineLoaders::Folder& resources, LogSinkHandle log,
                               DocumentEngines& documents, WorkEngines& work) {
    // Created before the threads start, so PDFium's line has its place in the log however late the
    // binding ends.
    auto pdfium_line = std::make_shared<HeldLogLine>(log);
    auto pdfium_failure = std::make_shared<std::promise<std::optional<std::string>>>();
    const std::shared_future<std::optional<std::string>> pdfium_failed = pdfium_failure->get_future().share();
    const std::shared_ptr<pdfium::PdfiumLock> pdfium = pdfium::PdfiumLock::awaiting();
    documents.pdfium = pdfium;
    documents.pdfium_error = Awaited<std::optional<std::string>>(pdfium_failed);
    auto recognition = std::make_shared<RecognitionLoad>();
    auto fonts = std::make_shared<FontLoad>();
    auto settled = std::make_shared<std::promise<void>>();

    std::function<void()> wanted;
    // Passed to the readers of the engine, its error and the layout, but not to those of the
    // fonts, which do not wait for the hold.
    if (loaders.recognition_hold) wanted = [hold = loaders.recognition_hold] { hold->release(); };
    work.ocr = AwaitedEngine<OcrEngine>(recognition->engine.future, wanted);
    documents.ocr_error = Awaited<std::optional<std::string>>(recognition->error.future, wanted);
    work.layout = AwaitedEngine<LayoutEngine>(recognition->layout.future, wanted);
    documents.font_set = AwaitedEngine<FontSet>(fonts->set.future);
    documents.fonts_error = Awaited<std::optional<std::string>>(fonts->error.future);

    EngineLoads loads;
    loads.settled_ = settled->get_future().share();
    loads.pdfium_ = pdfium_failed;
    loads.recognition_ = recognition->layout.future;
    loads.fonts_ = fonts->set.future;
    // The threads take copies of the loaders and the folder and share ownership of the promises,
    // since they go on after this function returns.
    loads.threads_.emplace_back(
        [loaders, resources, log, recognition] { load_recognition(loaders, resources, *log, *recognition); });
    loads.threads_.emplace_back([loaders, resources, log, recognition, fonts, settled] {
        load_fonts(loaders, resources, *log, recognition->layout.future, *fonts);
        // load_fonts has waited for recognition by now, so this covers both loads.
        settled->set_value();
    });
    // PDFium's thread is started last: while its library is being bound, the loader's lock stops
    // every thread start of the process, these two and the first command's included.
    loads.threads_.emplace_back([loaders, resources, pdfium_line, pdfium, pdfium_failure] {
        bind_pdfium(loaders, resources, *pdfium_line, *pdfium, *pdfium_failure);
    });
    return loads;
}

bool EngineLoads::settled() const {
    const auto ready = [](const auto& future) {
        // A default-made object has no valid futures: it is neither settled nor loading, and its
        // waits return at once. The zero timeout only polls.
        return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    return ready(settled_) && ready(pdfium_);
}

// PDFium is left out of this answer. Recognition still waiting at its hold counts as loading.
bool EngineLoads::loading() const {
    const auto running = [](const auto& load) {
        return load.valid() && load.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    };
    return running(recognition_) || running(fonts_);
}

// Does not release the recognition hold; if one is set, something else must release it for this
// wait to end.
void EngineLoads::wait() const {
    wait_for_pdfium();
    if (settled_.valid()) settled_.wait();
}

void EngineLoads::wait_for_pdfium() const {
    if (pdfium_.valid()) pdfium_.wait();
}

}  // namespace velkora
