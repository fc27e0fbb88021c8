#pragma once
// The lines that one recognition pass over a page raster answers: words in raster pixels.

#include <string>
#include <vector>

namespace velkora {

// One word of a recognised line, in raster pixels (origin top left, y downwards).
struct OcrWord {
    std::string text;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    float angle = 0.0f;  // degrees
};

// One recognised text line.
struct OcrLine {
    std::vector<OcrWord> words;
};

}  // namespace velkora
