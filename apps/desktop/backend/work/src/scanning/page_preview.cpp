// The small previews of scanned pages: decoded, fitted into 160 × 320 by OpenCV's area
// resampling, encoded as PNG.

#include <algorithm>
#include <cmath>

#include "velkora-image/codecs.hpp"
#include "velkora-image/png_encoder.hpp"
#include "velkora-pdfium/data_url.hpp"
#include "velkora-pixelops/pixel_ops.hpp"
#include "velkora-work/scanning/scan_run.hpp"

namespace velkora::scanning {
namespace {

constexpr double kPreviewWidth = 160.0;
constexpr double kPreviewHeight = 320.0;

}  // namespace

// One ratio for both sides keeps the proportions. For 2480 × 3508 the ratios are 0.0645 and
// 0.0912; the smaller gives 160 × 226. Nothing caps the ratio at 1, so an 80 × 80 picture grows to
// 160 × 160.
PreviewSize preview_size(std::uint32_t width, std::uint32_t height) {
    // Avoids a division by zero below.
    if (width == 0 || height == 0) return {1, 1};
    const double ratio = std::min(kPreviewWidth / width, kPreviewHeight / height);
    const auto side = [ratio](std::uint32_t length) {
        // A very long strip could round to zero: at 10000 × 10 the short side comes to 0.16, which
        // is raised to 1.
        return static_cast<std::uint32_t>(std::max(1.0, std::round(length * ratio)));
    };
    return {side(width), side(height)};
}

// Failures to decode or to shrink are reported as an unreadable scan, because they concern the
// page received; a failure to encode is an image error. Only the decoder's error adds a detail for
// the log.
std::expected<std::string, AppError> page_preview(std::string_view bytes) {
    auto picture = image::decode_picture(bytes);
    if (!picture)
        return std::unexpected<AppError>(AppError::of(ErrorKind::ScanUnreadable, picture.error().text)
                                             .with_log_detail(std::move(picture.error().detail)));
    const PreviewSize size = preview_size(picture->width, picture->height);
    const int channels = static_cast<int>(image::channel_count(picture->layout));
    const auto colour = pixelops::preview(picture->samples, picture->width, picture->height, channels, size.width,
                                          size.height);
    if (!colour) return std::unexpected<AppError>(AppError::of(ErrorKind::ScanUnreadable, colour.error().text));
    // Four channels keep their alpha; any other count is encoded as RGB.
    const auto png_channels = colour->channels == 4 ? image::PngChannels::Rgba : image::PngChannels::Rgb;
    auto png = image::encode_png(colour->samples, size.width, size.height, png_channels, image::PngRowFilter::Adaptive);
    if (!png) return std::unexpected<AppError>(AppError::of(ErrorKind::Image, png.error().text));
    return pdfium::png_data_url(*png);
}

}  // namespace velkora::scanning
