#pragma once
// The lines that one recognition pass over a page raster answers: words in raster pixels.

#include "velkora-ocr/recognition.hpp"

namespace velkora {

using OcrWord = ocr::OcrWord;
using OcrLine = ocr::OcrLine;

}  // namespace velkora
