// The body of an enhancement run: every scan rendered, rotated back to its user space, enhanced
// and encoded; at the end the pictures and angles stored in the document's edit log by page
// identity.

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-ocr/enhance.hpp"
#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pdfium/render.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/redaction/redacted_picture.hpp"
#include "velkora-documents/scan_raster.hpp"
#include "velkora-work/recognition/background.hpp"
#include "velkora-work/recognition/engines.hpp"
#include "velkora-work/services.hpp"

#include "enhancement/enhance_run.hpp"

namespace velkora {
namespace {

constexpr std::uint8_t kEnhancedQuality = 85;

// Renders the page, turns it back by the page's rotation and passes the raster to the enhancer,
// together with the text skew measured for the job, if there is one.
std::expected<ocr::EnhancedPage, PageFailure> enhance_one(const EnhanceRun& run, const EnhanceJob& job) {
    PageRaster rendered;
    {
        // The PDFium lock covers the rendering alone. Rotation and enhancement are done after the
        // block, so other users of the engine need not wait for them.
        auto pdfium = run.pdfium->lock();
        if (pdfium.engine() == nullptr) return std::unexpected(page_failure(AppError::of(ErrorKind::PdfiumMissing)));
        auto image = pdfium::render_page_image(*pdfium.engine(), run.source, job.page,
                                               scan_render_width(job.entry, job.images), false);
        if (!image) return std::unexpected(page_failure(from_render_error(image.error())));
        rendered = std::move(*image);
    }
    return ocr::enhance_page_raster(rotate_image(std::move(rendered), job.entry.rotate),
                                    ocr::EnhanceOptions{.text_skew = job.text_skew});
}

// Why a page was left as tilted as it came, for the log; none when deskew had its way.
std::optional<std::string> deskew_withheld(const ocr::EnhancedPage& page, const EnhanceJob& job) {
    // A missing skew is written out as not measured, so the log does not show it as zero; a skew
    // of 1.5 appears as 1.50°.
    const auto text = [&] {
        return job.text_skew ? fmt::format("{:.2f}°", *job.text_skew) : std::string("не измерен");
    };
    switch (page.deskew) {
        case ocr::Deskew::BeyondRange:
            return fmt::format("улучшение: стр. {} не выпрямлена: перекос больше {:.1f}° (наклон текста {})",
                               job.page + 1, ocr::kSkewRange, text());
        case ocr::Deskew::DisagreesWithText:
            return fmt::format(
                "улучшение: стр. {} не выпрямлена: найденный перекос {:.2f}° расходится с наклоном "
                "текста {}",
                job.page + 1, page.estimated, text());
        default: return std::nullopt;
    }
}

// The page's picture, or its failure.
std::expected<std::shared_ptr<const pdf::JpegImage>, PageFailure> picture_of(const EnhanceRun& run,
                                                                             const EnhanceJob& job,
                                                                             const JobContext& context, float& angle) {
    const auto start = std::chrono::steady_clock::now();
    // An exception in one page is turned into that page's failure, so the run goes on with the
    // next page.
    try {
        VELKORA_TRY(auto page, enhance_one(run, job));
        auto jpeg = ocr::encode_page_jpeg(page, kEnhancedQuality);
        if (!jpeg) return std::unexpected(page_failure(jpeg.error()));
        // The angle is handed out only after the encoding succeeded, so it belongs to a picture
        // that exists.
        angle = page.angle;
        if (const auto withheld = deskew_withheld(page, job)) context.log_line(*withheld);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                   start);
        // Pages are counted from zero inside and from one in the log. The size is read here
        // because the bytes are moved into the result right after; whole kilobytes are shown, so
        // 2047 bytes appear as 1.
        context.log_line(fmt::format("улучшение: стр. {} готова, {}×{}, угол {:.2f}°, {}, JPEG {} КБ, {} мс",
                                     job.page + 1, jpeg->width, jpeg->height, page.angle,
                                     page.grey ? "серая" : "цветная", jpeg->bytes.size() / 1024, elapsed.count()));
        return std::make_shared<const pdf::JpegImage>(
            pdf::JpegImage{std::move(jpeg->bytes), jpeg->width, jpeg->height, jpeg->grey});
    } catch (const std::exception&) {
        return std::unexpected(page_failure(AppError::of(ErrorKind::EnhancementInternal)));
    }
}

// Stores the result on the document of the run's generation, when it is still open.
void store_result(const EnhanceRun& run, EnhancedScans collected, const JobContext& context) {
    WorkServices* app = run.app.get();
    if (!app) return;
    // The document may have been closed during the run, and then the pictures are dropped without
    // an error.
    auto document = lock_document(app->documents, run.document);
    if (!document) return;
    OpenDocument& doc = **document;
    // A changed generation means the pages may no longer be those the run was started for, so its
    // pictures must not be stored.
    if (doc.recognition_generation != run.generation) return;

    if (auto stored = store_enhancement(doc, std::move(collected), app->documents.font_set.get()); !stored)
        context.log_line(fmt::format("улучшение: перестройка не удалась: {}", stored.error().text()));
}

}  // namespace

// Handles the pages one by one, reports each, and stores all pictures together after the last.
// run.total has to equal the number of jobs, because the end is recognised by the count reaching
// it. A run that is stopped or outdated returns early and stores nothing.
void run_enhancement(EnhanceRun& run, const JobContext& context) {
    EnhancedScans collected;  // by page identity
    std::uint64_t processed = 0;
    for (const EnhanceJob& job : run.jobs) {
        // Checked before each page, since rendering and enhancing are the costly part.
        if (context.stop_requested() || run.state->lock()->generation != run.generation) return;
        float angle = 0.0f;
        auto picture = picture_of(run, job, context, angle);
        ProgressPayload payload{run.generation, job.page, 0, run.total, false, std::nullopt};
        if (picture) {
            collected.pages[job.identity] = std::move(*picture);
            collected.angles[job.identity] = angle;
        } else {
            // A failed page still counts as processed. It is missing from the collected pictures,
            // and the others are stored without it.
            context.log_line(fmt::format("улучшение: стр. {} ошибка: {}", job.page + 1, picture.error().detail));
            payload.error = fmt::format("стр. {}: {}", job.page + 1, picture.error().error.text());
        }
        {
            auto state = run.state->lock();
            // The generation is checked again under the lock, because a new run may have begun
            // while this page was being worked on; its counters must not be touched.
            if (state->generation != run.generation) return;
            state->done = payload.done = ++processed;
            if (payload.error) state->error = payload.error;
            // With a total of 3, the first two pages send done 1 and 2 with finished false, and
            // the third sends 3 with finished true and clears the running flag.
            payload.finished = payload.done == payload.total;
            if (payload.finished) state->running = false;
        }
        // Storing happens outside the state lock and before the final message, so whoever hears
        // that the run is finished does so after the attempt to store. Moving the collection
        // inside the loop is fine because the function returns just below.
        if (payload.finished) store_result(run, std::move(collected), context);
        context.progress.send(progress_json(payload));
        if (payload.finished) return;
    }
}

}  // namespace velkora
