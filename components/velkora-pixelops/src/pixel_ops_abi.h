#pragma once
// The C interface of the pixel-operations module (libvelkora-pixel-ops.so), the one part of the
// program that links OpenCV; it is loaded on first use. Pictures are rows of 8-bit samples,
// `channels` to a pixel, rows without padding. Each function answers 0, or 1 with OpenCV's
// message in `error` (cut to `error_size`, always NUL-terminated); none throws.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The picture turned to its EXIF orientation (2 … 8) into `out` (as many samples as `source`);
// orientations 5 … 8 swap width and height.
int velkora_pixels_orient(const uint8_t* source, int width, int height, int channels, int orientation, uint8_t* out,
                          char* error, size_t error_size);

// The picture turned by `angle` degrees about its centre, bilinear, the corners filled with
// `fill` (one value per channel, up to 4), into `out` of the same size.
int velkora_pixels_turn(const uint8_t* source, int width, int height, int channels, float angle, const uint8_t* fill,
                        uint8_t* out, char* error, size_t error_size);

// One channel sharpened: value + 0.7 (value − Gaussian blur of σ 1), saturated.
int velkora_pixels_unsharp(const uint8_t* source, int width, int height, uint8_t* out, char* error, size_t error_size);

// The picture fitted to out_width × out_height by area resampling, grey made RGB and grey with
// alpha RGBA; `out` holds out_width × out_height × 4 samples, `out_channels` gets 3 or 4.
int velkora_pixels_preview(const uint8_t* source, int width, int height, int channels, int out_width, int out_height,
                           uint8_t* out, int* out_channels, char* error, size_t error_size);

#ifdef __cplusplus
}
#endif
