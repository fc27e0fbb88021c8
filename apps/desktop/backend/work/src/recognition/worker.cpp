// The body of a recognition run: each page rendered, recognised, measured and stored, and its
// "ocr-progress" sent.

#include <chrono>
#include <exception>

#include <fmt/format.h>
#include <tbb/parallel_invoke.h>

#include "velkora-ocr/recognition.hpp"
#include "velkora-ocr/rules.hpp"
#include "velkora-pdf/page_geometry.hpp"
#include "velkora-pdfium/render.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-app-base/memory.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/redaction/areas.hpp"
#include "velkora-documents/redaction/redacted_picture.hpp"
#include "velkora-documents/scan_raster.hpp"
#include "velkora-work/recognition/background.hpp"
#include "velkora-work/recognition/engines.hpp"
#include "velkora-work/recognition/page_results.hpp"
#include "velkora-work/recognition/page_slots.hpp"

#include "recognition/run.hpp"

namespace velkora {
namespace {

// Pixel width asked of the renderer. Nothing later assumes it was met: recognise_page takes its
// scale from the raster's own width and height.
constexpr std::uint32_t kRecognitionWidth = 2000;
constexpr float kRuleLengthFactor = 0.04f;
constexpr float kRuleCrossingTolerance = 6.0f;

// One page's results on their way from recognise_page to store_page, which corrects them under the
// state lock and then moves each field into its own per-page map.
struct PageResult {
    std::vector<RecognizedWord> words;
    std::vector<RecognizedLine> lines;
    PageRules rules;
};

// The stop request is tested first, so a stopped job does not take the state lock. The lock is
// held just for this test and the answer can be outdated at once, which is why the writers compare
// the generation again under their own lock.
bool current(const RecognitionRun& run, const JobContext& context) {
    return !context.stop_requested() && run.state->lock()->generation == run.generation;
}

// The lock is held from the null check to the end of the rendering and released on return, so the
// recognition that follows does not keep other users of pdfium waiting.
std::expected<ocr::PageRaster, AppError> render(const RecognitionRun& run, const OcrPageJob& job) {
    auto pdfium = run.pdfium->lock();
    if (pdfium.engine() == nullptr) return std::unexpected(AppError::of(ErrorKind::PdfiumMissing));
    auto image = pdfium::render_page_image(*pdfium.engine(), run.source, job.page, kRecognitionWidth, true);
    if (!image) return std::unexpected(from_render_error(image.error()));
    return std::move(*image);
}

// The blocks of the page as it was read: an upright page is read where the recognition keeps it,
// a rotated one is rotated upright first.
std::vector<ocr::LayoutRegion> page_layout(const RecognitionRun& run, const OcrPageJob& job,
                                           const ocr::ReadPicture& picture, std::uint16_t turn,
                                           const JobContext& context) {
    // No model is a valid case: the page goes on with an empty list of regions. A failure of the
    // model ends the same way after a log line, so trouble with the layout does not cost the page
    // its text.
    if (!run.layout) return {};
    const image::PictureView raster = ocr::view_of(picture);
    auto regions = turn == 0 ? ocr::detect_page_layout(*run.layout, picture)
                             : ocr::detect_page_layout(*run.layout, ocr::rotate_page_raster(raster, turn));
    if (!regions) {
        context.log_line(
            fmt::format("разметка стр. {}: {}", job.page + 1, ocr::format_ocr_engine_error(regions.error())));
        return {};
    }
    // Regions found on a turned raster are in that raster's coordinates. They are mapped back with
    // the unturned width and height, so that they can be matched with the lines of the page.
    for (auto& region : *regions) region = region_from_turn(region, turn, raster.width, raster.height);
    return std::move(*regions);
}

// Steps 4 to 12 of a page: its results, or its failure.
std::expected<PageResult, PageFailure> recognise_page(const RecognitionRun& run, const OcrPageJob& job,
                                                      const JobContext& context,
                                                      std::chrono::steady_clock::time_point start) {
    auto raster = render(run, job);
    if (!raster) return std::unexpected(page_failure(std::move(raster.error())));
    // The recognition takes the page; what follows reads it where the recognition gives it back.
    const std::uint32_t width = raster->width, height = raster->height;
    auto read = ocr::recognize_page(*run.engine, std::move(*raster));
    if (!read) return std::unexpected(page_failure(read.error()));
    if (read->rotation != 0)
        context.log_line(
            fmt::format("распознавание стр. {}: текст читался при повороте на {}°", job.page + 1, read->rotation));
    const image::PictureView page = ocr::view_of(read->picture);
    PageResult result;
    const std::optional<float> skew = ocr::measured_page_skew(read->lines, width);
    // A skew that could not be measured is stored as 0 with skew_measured false, which keeps it
    // distinct from a page measured as straight. It has to be set before the parallel part, where
    // the search for rules reads it.
    result.rules.skew = skew.value_or(0.0f);
    result.rules.skew_measured = skew.has_value();
    // The layout model and the search for rules both only read the page: they run side by side.
    std::vector<ocr::LayoutRegion> regions;
    std::vector<ocr::RuleLine> found;
    // Each branch writes one variable of its own, regions or found, and the call returns after
    // both have ended, so neither needs a lock.
    tbb::parallel_invoke([&] { regions = page_layout(run, job, read->picture, read->rotation, context); },
                         [&] {
                             // The search works on the picture as it is kept, so it is left out
                             // for a page that was read at a rotation; found stays empty and rects
                             // is not filled.
                             if (read->rotation != 0) return;
                             found = ocr::keep_crossing_rules(
                                 ocr::detect_rule_lines(ocr::rgb_to_gray(page), result.rules.skew, kRuleLengthFactor),
                                 kRuleCrossingTolerance);
                         });

    const pdf::PageSize size = pdf::page_box_size(job.entry);
    // Page units per pixel: a page box 600 wide with a raster of 2000 gives 0.3, so 500 pixels are
    // 150 units. The lower bound of 1 keeps an empty raster from dividing by zero.
    const double sx = size.width / std::max<std::uint32_t>(width, 1);
    const double sy = size.height / std::max<std::uint32_t>(height, 1);
    if (read->rotation == 0) result.rules.rects = rules_on_page(found, regions, width, sx, sy, size.height);
    result.lines = recognized_lines(read->lines, regions);
    result.words = ocr_words_to_text_layer(read->lines, sx, sy, size.height, job.entry);

    std::size_t figure_lines = 0;
    for (const RecognizedLine& line : result.lines)
        if (line.role == LineRole::Figure || line.role == LineRole::Seal) ++figure_lines;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                               start);
    context.log_line(
        fmt::format("распознавание: стр. {} готова, слов {}, линий {}, наклон {:.2f}°, блоков {}, "
                    "строк в графике {}, {} мс",
                    job.page + 1, result.words.size(), result.rules.rects.size(), result.rules.skew, regions.size(),
                    figure_lines, elapsed.count()));
    return result;
}

// Step 13: false when the run lost its generation.
bool store_page(RecognitionRun& run, const OcrPageJob& job, PageResult result, const JobContext& context,
                bool& page_gone) {
    // One lock spans the check of the generation and all the writes, so the generation cannot
    // change between them and let outdated results in.
    auto state = run.state->lock();
    if (state->generation != run.generation) return false;
    const auto& keys = state->page_identities;
    // The page is looked up by its identity, not by job.page, because its position may have
    // changed since the job was made. If the key now stands third, the results go to index 2. If
    // it is gone, the results are dropped and the key leaves the pending set.
    const auto at = std::find(keys.begin(), keys.end(), job.key);
    if (at == keys.end()) {
        page_gone = true;
        state->pending_identities.erase(job.key);
        state->running = !state->pending_identities.empty();
        return true;
    }
    const auto page = static_cast<std::uint64_t>(at - keys.begin());
    if (const auto own = run.own_text.find(job.key); own != run.own_text.end()) {
        if (const std::size_t dropped = drop_words_over_own_text(result.words, result.lines, own->second))
            context.log_line(
                fmt::format("распознавание: стр. {} — {} слов поверх текста файла отброшены", page + 1, dropped));
    }
    // Pictures already rotated by an enhancement: new words follow them.
    if (const auto angle = state->deskew_angles.find(page);
        angle != state->deskew_angles.end() && angle->second != 0.0f) {
        for (RecognizedWord& word : result.words) {
            const TurnedWordBox turned = rotate_word_box(job.entry, {word.x0, word.y0, word.x1, word.y1}, word.angle,
                                                         angle->second);
            word.x0 = turned.box.x0, word.y0 = turned.box.y0, word.x1 = turned.box.x1, word.y1 = turned.box.y1;
            word.angle = turned.angle;
        }
        // The pictures have already been turned by this angle, so just the rest of the skew
        // remains: 1.5 measured with 1.2 applied leaves 0.3.
        result.rules.skew -= angle->second;
    }
    // Comes after the rotation, so that the areas meet the boxes as they will be stored, and
    // before the words move into the state.
    if (const auto areas = state->redaction_areas.find(page); areas != state->redaction_areas.end())
        empty_words_in_areas(result.words, areas->second);
    state->finished_pages[page] = std::move(result.words);
    state->lines[page] = std::move(result.lines);
    state->rules[page] = std::move(result.rules);
    return true;
}

}  // namespace

void run_recognition(RecognitionRun& run, const JobContext& context) {
    std::uint64_t done = 0;
    for (const OcrPageJob& job : run.jobs) {
        // A page of a document closed or changed while it waited for a slot is not started.
        const std::optional<PageSlots::Slot> slot = PageSlots::shared().take([&] { return current(run, context); });
        if (!slot) return;
        // What the last page freed goes back before this one is read: the detector's run is the
        // peak of a page and would otherwise stand on the previous page's freed heap.
        give_back_memory();
        // Taken after the wait for a slot, so the logged time is the page's own work.
        const auto start = std::chrono::steady_clock::now();
        std::expected<PageResult, PageFailure> result = std::unexpected(
            page_failure(AppError::of(ErrorKind::RecognitionInternal)));
        // An exception from one page becomes that page's failure, and the remaining pages still
        // run.
        try {
            result = recognise_page(run, job, context, start);
        } catch (const std::exception&) {
            result = std::unexpected(page_failure(AppError::of(ErrorKind::RecognitionInternal)));
        }
        if (!result)
            context.log_line(fmt::format("распознавание: стр. {} ошибка: {}", job.page + 1, result.error().detail));
        else {
            bool page_gone = false;
            if (!store_page(run, job, std::move(*result), context, page_gone)) return;
            if (page_gone) continue;
        }

        ProgressPayload payload{run.generation, job.page, 0, run.total, false, std::nullopt};
        {
            // store_page has released the lock, and a failed page did not take it, so the
            // generation is compared again before anything is counted. Failed pages count in done
            // too and leave the pending set.
            auto state = run.state->lock();
            if (state->generation != run.generation) return;
            payload.done = ++done;
            state->pending_identities.erase(job.key);
            state->running = !state->pending_identities.empty();
            if (!result) {
                payload.error = fmt::format("стр. {}: {}", job.page + 1, result.error().error.text());
                state->error = payload.error;
            }
        }
        // True for the page that brings done up to total. The message is sent after the lock is
        // released, so sending does not hold up other users of the state.
        payload.finished = payload.done == payload.total;
        context.progress.send(progress_json(payload));
    }
}

}  // namespace velkora
