// The small previews of scanned pages: decoded, fitted into 160 × 320 by OpenCV's area
// resampling, encoded as PNG.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "velkora-image/codecs.hpp"
#include "velkora-image/png_encoder.hpp"
#include "velkora-pdfium/data_url.hpp"
#include "velkora/scanning/scan_run.hpp"

namespace velkora::scanning {
namespace {

using Error = std::unexpected<AppError>;

constexpr double kPreviewWidth = 160.0;
constexpr double kPreviewHeight = 320.0;

// Grey pictures become RGB, grey with alpha RGBA: the PNG encoder takes those two.
cv::Mat as_colour(const cv::Mat& picture) {
    cv::Mat colour;
    switch (picture.channels()) {
        case 1: cv::cvtColor(picture, colour, cv::COLOR_GRAY2RGB); return colour;
        case 2: {
            std::vector<cv::Mat> planes;
            cv::split(picture, planes);
            cv::merge(std::vector<cv::Mat>{planes[0], planes[0], planes[0], planes[1]}, colour);
            return colour;
        }
        default: return picture;
    }
}

}  // namespace

PreviewSize preview_size(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return {1, 1};
    const double ratio = std::min(kPreviewWidth / width, kPreviewHeight / height);
    const auto side = [ratio](std::uint32_t length) {
        return static_cast<std::uint32_t>(std::max(1.0, std::round(length * ratio)));
    };
    return {side(width), side(height)};
}

std::expected<std::string, AppError> page_preview(std::string_view bytes) {
    auto picture = image::decode_picture(bytes);
    if (!picture) return Error(AppError::of(ErrorKind::ScanUnreadable, picture.error()));
    const PreviewSize size = preview_size(picture->width, picture->height);
    const int channels = static_cast<int>(image::channel_count(picture->layout));
    try {
        const cv::Mat source(static_cast<int>(picture->height), static_cast<int>(picture->width), CV_8UC(channels),
                             picture->samples.data());
        cv::Mat small;
        cv::resize(source, small, cv::Size(static_cast<int>(size.width), static_cast<int>(size.height)), 0, 0,
                   cv::INTER_AREA);
        const cv::Mat colour = as_colour(small);
        const auto png_channels = colour.channels() == 4 ? image::PngChannels::Rgba : image::PngChannels::Rgb;
        auto png = image::encode_png({colour.data, colour.total() * colour.elemSize()}, size.width, size.height,
                                     png_channels, image::PngRowFilter::Adaptive);
        if (!png) return Error(AppError::of(ErrorKind::Image, png.error()));
        return pdfium::png_data_url(*png);
    } catch (const cv::Exception& failed) {
        return Error(AppError::of(ErrorKind::ScanUnreadable, failed.what()));
    }
}

}  // namespace velkora::scanning
