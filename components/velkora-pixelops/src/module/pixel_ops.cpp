// The pixel operations over OpenCV, behind the module's C interface.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "pixel_ops_abi.h"

namespace {

// Runs `operation`, turning any exception into the answer 1 with its message.
template <typename Operation>
int guarded(char* error, size_t error_size, Operation&& operation) {
    const auto fail = [&](const char* message) {
        if (error != nullptr && error_size > 0) {
            // A long message is cut to leave room for the terminator: a buffer of 512 keeps at
            // most 511 characters. With no buffer, the caller learns only that the call failed.
            const size_t length = std::min(std::strlen(message), error_size - 1);
            std::memcpy(error, message, length);
            error[length] = '\0';
        }
        return 1;
    };
    // Nothing may be thrown across the C interface, so both handlers are needed: OpenCV's
    // exceptions derive from std::exception, and the second handler takes whatever does not.
    try {
        operation();
        return 0;
    } catch (const std::exception& failed) {
        return fail(failed.what());
    } catch (...) {
        return fail("unknown failure");
    }
}

// Grey pictures become RGB, grey with alpha RGBA: the PNG encoder takes those two.
cv::Mat as_colour(const cv::Mat& picture) {
    cv::Mat colour;
    switch (picture.channels()) {
        case 1: cv::cvtColor(picture, colour, cv::COLOR_GRAY2RGB); return colour;
        case 2: {
            std::vector<cv::Mat> planes;
            // The planes are grey and alpha; grey is repeated for red, green and blue, and alpha
            // goes fourth.
            cv::split(picture, planes);
            cv::merge(std::vector<cv::Mat>{planes[0], planes[0], planes[0], planes[1]}, colour);
            return colour;
        }
        // Returned as it is, whatever its channel count, so the caller has to check that the
        // result has 3 or 4.
        default: return picture;
    }
}

// Copies `picture` (continuous or not) into `out` row after row.
void copy_out(const cv::Mat& picture, uint8_t* out) {
    // Rows go out tightly packed even if the matrix pads its own, which is why each is reached
    // through ptr(y).
    const size_t row = static_cast<size_t>(picture.cols) * picture.elemSize();
    for (int y = 0; y < picture.rows; ++y) std::memcpy(out + y * row, picture.ptr(y), row);
}

}  // namespace

extern "C" int velkora_pixels_orient(const uint8_t* source, int width, int height, int channels, int orientation,
                                     uint8_t* out, char* error, size_t error_size) {
    return guarded(error, error_size, [&] {
        // The matrix wraps the caller's bytes without copying and takes rows to be unpadded. The
        // const_cast is there because the constructor wants a mutable pointer; the source is only
        // read.
        const cv::Mat stored(height, width, CV_8UC(channels), const_cast<uint8_t*>(source));
        cv::Mat shown;
        // Flip code 1 mirrors left to right, 0 top to bottom, and -1 both ways. From 5 on, the
        // result has its sides swapped: 3 × 2 comes out as 2 × 3, with the same number of bytes.
        // Any value not listed is handled like 8.
        switch (orientation) {
            case 2: cv::flip(stored, shown, 1); break;
            case 3: cv::rotate(stored, shown, cv::ROTATE_180); break;
            case 4: cv::flip(stored, shown, 0); break;
            case 5: cv::transpose(stored, shown); break;
            case 6: cv::rotate(stored, shown, cv::ROTATE_90_CLOCKWISE); break;
            case 7: {
                cv::Mat transposed;
                cv::transpose(stored, transposed);
                cv::flip(transposed, shown, -1);
                break;
            }
            default: cv::rotate(stored, shown, cv::ROTATE_90_COUNTERCLOCKWISE); break;
        }
        copy_out(shown, out);
    });
}

extern "C" int velkora_pixels_turn(const uint8_t* source, int width, int height, int channels, float angle,
                                   const uint8_t* fill, uint8_t* out, char* error, size_t error_size) {
    return guarded(error, error_size, [&] {
        const int type = CV_MAKETYPE(CV_8U, channels);
        const cv::Mat from(height, width, type, const_cast<uint8_t*>(source));
        // Wraps `out` with the size and type warpAffine will ask for, so the result is written
        // straight into the caller's buffer and needs no copy_out.
        cv::Mat target(height, width, type, out);
        const double r = static_cast<double>(angle * 0.017453292f);
        const double c = std::cos(r), s = std::sin(r);
        const double cx = width * 0.5, cy = height * 0.5;
        // translate(cx, cy) · rotate(θ) · translate(−cx, −cy); warpAffine samples at its inverse.
        const cv::Matx23d forward(c, -s, cx - c * cx + s * cy, s, c, cy - s * cx - c * cy);
        cv::Scalar border;
        for (int k = 0; k < channels && k < 4; ++k) border[k] = fill[k];
        cv::warpAffine(from, target, cv::Mat(forward), target.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, border);
    });
}

extern "C" int velkora_pixels_unsharp(const uint8_t* source, int width, int height, uint8_t* out, char* error,
                                      size_t error_size) {
    return guarded(error, error_size, [&] {
        const cv::Mat from(height, width, CV_8UC1, const_cast<uint8_t*>(source));
        cv::Mat blurred;
        // The empty size lets OpenCV derive the kernel from the sigma of 1.
        cv::GaussianBlur(from, blurred, cv::Size(0, 0), 1.0);
        cv::Mat target(height, width, CV_8UC1, out);
        // 1.7 · value − 0.7 · blur equals value + 0.7 · (value − blur). A sample of 100 over a
        // blur of 90 gives 107; 250 over 200 would be 285 and saturates to 255.
        cv::addWeighted(from, 1.7, blurred, -0.7, 0.0, target);
    });
}

extern "C" int velkora_pixels_preview(const uint8_t* source, int width, int height, int channels, int out_width,
                                      int out_height, uint8_t* out, int* out_channels, char* error, size_t error_size) {
    return guarded(error, error_size, [&] {
        const cv::Mat from(height, width, CV_8UC(channels), const_cast<uint8_t*>(source));
        cv::Mat small;
        // Shrinks before converting, so the colour step touches only the pixels that are kept.
        cv::resize(from, small, cv::Size(out_width, out_height), 0, 0, cv::INTER_AREA);
        const cv::Mat colour = as_colour(small);
        // Must come before the copy: the caller's buffer has room for four samples per pixel, and
        // more channels would run past it.
        if (colour.channels() != 3 && colour.channels() != 4) throw std::invalid_argument("not 1 to 4 channels");
        copy_out(colour, out);
        *out_channels = colour.channels();
    });
}
