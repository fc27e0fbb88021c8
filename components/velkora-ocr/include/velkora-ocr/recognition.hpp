#pragma once
// One recognition pass over a page raster: the text lines of the OCR pipeline with their words
// placed on the page and tightened to the ink, in reading order; and the page recognition that
// tries right-angle turns when the text does not read well as the page stands.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel-ocr-core/utils/image.hpp"
#include "ostrel-ocr/records.hpp"
#include "velkora-ocr/engine.hpp"
#include "velkora-ocr/ocr_engine_error.hpp"
#include "velkora-ocr/page_raster.hpp"

namespace velkora::ocr {

// One word of a line, in raster pixels (x right, y down).
struct OcrWord {
    std::string text;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    float angle = 0.0f;  // degrees, the angle of its line
};

// One recognised text line.
struct OcrLine {
    std::string text;  // trimmed, never empty
    std::vector<OcrWord> words;
    float confidence = 0.0f;  // 0 to 1
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    float angle = 0.0f;  // degrees from the x axis towards y, within −45 .. 45
};

// A rectangle turned by `angle` degrees about its centre; width runs along the angle.
struct TurnedRect {
    float cx = 0.0f, cy = 0.0f, width = 0.0f, height = 0.0f, angle = 0.0f;
};

// The lines of the pipeline's regions on a picture whose grey copy is `grey` with Otsu level
// `threshold`, in reading order at the page's text angle. Regions without text or confidence,
// or with blank text, give no line.
std::vector<OcrLine> ocr_lines_from_regions(const std::vector<ostrel::ocr::TextRegion>& regions,
                                            const image::PictureView& grey, std::uint8_t threshold);

// The word rectangle shrunk to the dark pixels under it plus two grid cells; unchanged when its
// core rows or its columns hold no ink.
TurnedRect refine_word_to_ink(const TurnedRect& word, const image::PictureView& grey, std::uint8_t threshold);

// The page's text angle: the upper median of the angles of the lines wider than 0.2 of the
// raster width; none without such lines.
std::optional<float> measured_page_skew(const std::vector<OcrLine>& lines, std::uint32_t raster_width);

// measured_page_skew, 0 without such lines.
float page_skew(const std::vector<OcrLine>& lines, std::uint32_t raster_width);

// Reading order in the page's own frame: each line's rectangle turned by −`page_angle` degrees
// and bounded; stable by top, cut into rows (tops within half the row's first height), each row
// by left. At a page angle of 0 the keys are the lines' stored boxes.
void sort_reading_order(std::vector<OcrLine>& lines, float page_angle = 0.0f);

// A picture as the OCR pipeline gives it back with its results: the caller's own, unchanged.
using ReadPicture = std::shared_ptr<const ostrel::ocr::RgbImage>;

// The picture read where it is (layout Rgb); empty for none.
image::PictureView view_of(const ReadPicture& picture);

// The lines of one pass and the picture they were read on.
struct PassLines {
    std::vector<OcrLine> lines;
    ReadPicture picture;  // none when the pipeline gave no result for it
};

// Runs the engine's pipeline on the raster, which it takes (the pipeline keeps its pictures), and
// reads the words' ink on the picture the pipeline hands back. Error: Recognition with its text.
std::expected<PassLines, OcrEngineError> read_page_once(const OcrEngine& engine, PageRaster raster);
// read_page_once's lines.
std::expected<std::vector<OcrLine>, OcrEngineError> recognize_page_once(const OcrEngine& engine, PageRaster raster);

// The lines in the frame of the raster passed in, and the turn (0, 90, 180, 270; 90 is a
// quarter turn clockwise) at which they were read. recognize_page keeps the upright raster it
// was given as `picture`, for the reads that follow recognition.
struct PageOcr {
    std::vector<OcrLine> lines;
    std::uint16_t rotation = 0;
    ReadPicture picture;
};

// At least 4 lines, 60 characters, mean confidence 0.8 and 70 % of lines at least as wide as
// high.
bool reads_clearly(const std::vector<OcrLine>& lines);
// The sum of confidence × characters over the wide lines, from −0.0.
float reading_score(const std::vector<OcrLine>& lines);

// A box in pixels of a width × height raster turned by `turn` (90 clockwise), brought back onto
// that raster, with x0 ≤ x1 and y0 ≤ y1.
struct PixelBox {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};
PixelBox box_from_turn(const PixelBox& box, std::uint16_t turn, std::uint32_t width, std::uint32_t height);

// Lines read on the raster turned by `turn`, mapped back onto the given width × height raster,
// their angles turned alike into (−180, 180].
std::vector<OcrLine> lines_from_turn(std::vector<OcrLine> lines, std::uint16_t turn, std::uint32_t width,
                                     std::uint32_t height);

// A pass takes the picture it reads: a copy of the upright raster, or a turned one.
using RecognitionPass = std::function<std::expected<std::vector<OcrLine>, OcrEngineError>(PageRaster)>;

// The upright pass, then 90, 270 and 180 while the best lines do not read clearly; a turn wins
// only with a score above 1.25 times the best. The first failing pass is the result.
std::expected<PageOcr, OcrEngineError> recognize_page_with(const image::PictureView& raster,
                                                           const RecognitionPass& pass);
// The same with the engine's passes. The upright pass takes the raster itself, and the turns are
// made from the picture the pipeline gives back, so that the page is never copied for the passes.
std::expected<PageOcr, OcrEngineError> recognize_page(const OcrEngine& engine, PageRaster raster);

}  // namespace velkora::ocr
