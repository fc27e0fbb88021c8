#pragma once
// The enhancement of a scanned page raster (layout Rgb; its grey pictures have layout Grey):
// deskew, removal of isolated specks, the colour test, Gaussian sharpening and a contrast stretch,
// then the JPEG picture that replaces the page's own. Pure functions, callable from any thread.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velkora-ocr/ocr_engine_error.hpp"
#include "velkora-ocr/page_raster.hpp"

namespace velkora::ocr {

// The skews that deskew corrects lie within ±kSkewRange degrees.
inline constexpr float kSkewRange = 5.5f;
// A skew estimate further than this from the skew of the page's recognised text is not trusted.
inline constexpr float kSkewDisagreement = 1.0f;

struct EnhanceOptions {
    bool deskew = true;
    bool clean = true;
    bool sharpen = true;
    bool contrast = true;
    // The skew of the page's recognised text lines in degrees, when the recognition measured one.
    std::optional<float> text_skew{};
};

// What the deskew step did with the page.
enum class Deskew : std::uint8_t {
    Straight,           // off, or no skew to correct
    Turned,             // turned by −angle
    BeyondRange,        // the page's skew lies beyond ±kSkewRange: left as it is
    DisagreesWithText,  // the estimate and the text's skew differ by more than kSkewDisagreement: left
};

struct EnhancedPage {
    PageRaster raster;   // the input's width and height
    float angle = 0.0f;  // the skew found and removed, degrees; 0 when none was
    bool grey = false;   // under 0.2 % of every seventh pixel is colourful
    Deskew deskew = Deskew::Straight;
    float estimated = 0.0f;  // the skew the estimate found, also when the page was left as it is
};

// The raster enhanced in place: it is taken, not copied.
EnhancedPage enhance_page_raster(PageRaster raster, const EnhanceOptions& options);

// A complete baseline JPEG file of an enhanced page and what its header says.
struct PageJpeg {
    std::string bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool grey = false;  // one component, else three
};

// A baseline JPEG of the page (one grey component for a grey page) at `quality` within 1..100.
// Error: ImageHandling with the encoder's text.
std::expected<PageJpeg, OcrEngineError> encode_page_jpeg(const EnhancedPage& page, std::uint8_t quality);

struct SkewEstimate {
    float angle = 0.0f;         // 0, or a value of magnitude 0.15 .. 5.5
    bool beyond_range = false;  // rows line up better at a skew beyond ±5.5 than at `angle`
};

// The skew in degrees found by projection profiles over at most 800 pixels of width, and whether
// the page's skew lies beyond the searched range.
SkewEstimate estimate_skew(const image::PictureView& image);

// The angle of estimate_skew.
float estimate_skew_angle(const image::PictureView& image);

// The sum of squared differences of neighbouring row counters of the dark points (relative to
// the centre) projected at `angle` degrees.
double projection_profile_score(const std::vector<std::pair<float, float>>& points, std::size_t counters,
                                float diagonal, float angle);

// Turned about (w/2, h/2) by `angle` degrees, sampled bilinearly; only the parts the turn
// uncovers are filled, in the paper's colour along the edges of the turned picture (its own
// pixels there, so that a photo's dark frame moved off the picture does not count).
PageRaster rotate_raster_by_angle(const image::PictureView& raster, float angle);

// The per-channel upper median of the border band (2 % of the shorter side) on a 3-pixel grid;
// white without samples.
std::array<std::uint8_t, 3> estimate_background_colour(const image::PictureView& raster);

// Channel 0 (red), 1 (green) or 2 (blue).
GreyImage extract_channel(const image::PictureView& raster, int channel);

}  // namespace velkora::ocr
