/*
 * Turns and sharpens 8-bit pictures through OpenCV. Both functions wrap the caller's pixels and an
 * output vector of equal size in cv::Mat headers, so OpenCV works on those buffers directly.
 * Neither keeps state between calls.
 */
#include "enhance/turn.hpp"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace velkora::ocr {

std::vector<std::uint8_t> turn_pixels(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                      std::uint32_t height, int channels, float angle,
                                      std::span<const std::uint8_t> fill) {
    std::vector<std::uint8_t> out(pixels.size());
    if (width == 0 || height == 0) return out;
    const int type = CV_MAKETYPE(CV_8U, channels);
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    // Rows must follow one another without padding. The cast is needed because cv::Mat takes a
    // non-const pointer; the source is only read.
    const cv::Mat source(h, w, type, const_cast<std::uint8_t*>(pixels.data()));
    cv::Mat target(h, w, type, out.data());
    // With y running down, a positive angle turns clockwise: at 90° about (50, 50), the point (60,
    // 50) goes to (50, 60).
    const double r = static_cast<double>(angle * 0.017453292f);
    const double c = std::cos(r), s = std::sin(r);
    const double cx = w * 0.5, cy = h * 0.5;
    // translate(cx, cy) · rotate(θ) · translate(−cx, −cy); warpAffine samples at its inverse.
    const cv::Matx23d forward(c, -s, cx - c * cx + s * cy, s, c, cy - s * cx - c * cy);
    cv::Scalar border;
    for (int k = 0; k < channels && k < 4; ++k) border[k] = fill[static_cast<std::size_t>(k)];
    // `target` already has the requested size and type, so warpAffine keeps its buffer and the
    // result lands in `out`.
    cv::warpAffine(source, target, cv::Mat(forward), target.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, border);
    return out;
}

std::vector<std::uint8_t> unsharp_channel(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                          std::uint32_t height) {
    std::vector<std::uint8_t> out(pixels.begin(), pixels.end());
    if (width == 0 || height == 0) return out;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const cv::Mat source(h, w, CV_8UC1, const_cast<std::uint8_t*>(pixels.data()));
    cv::Mat blurred;
    cv::GaussianBlur(source, blurred, cv::Size(0, 0), 1.0);
    // A value of 100 with a blur of 120 gives 170 − 84 = 86; 250 with a blur of 200 gives 285,
    // held at 255.
    cv::Mat target(h, w, CV_8UC1, out.data());
    // value + 0.7 (value − blur), saturated to 0 .. 255.
    cv::addWeighted(source, 1.7, blurred, -0.7, 0.0, target);
    return out;
}

}  // namespace velkora::ocr
