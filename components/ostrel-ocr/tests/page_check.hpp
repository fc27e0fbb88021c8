#pragma once
// Checking the pipeline's results against tesseract's on the same page: its words with their
// boxes, lines and confidences, and whether a point lies in a region's quadrilateral.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ostrel-ocr/records.hpp"

namespace ostrel::ocr::testing {

struct TesseractWord {
    std::string text;
    int left = 0, top = 0, width = 0, height = 0;
    double confidence = 0;
    int line = 0;  // one number per (block, paragraph, line)
};

// tesseract's tsv words of a page, read with the language given (one thread).
std::vector<TesseractWord> tesseract_words(const std::filesystem::path& png, const std::string& language);

struct TesseractBox {
    char32_t character = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // top-down picture coordinates
};

// tesseract's makebox characters of a page of the given height.
std::vector<TesseractBox> tesseract_boxes(const std::filesystem::path& png, std::uint32_t page_height);

bool inside(const Polygon& polygon, Point p);
// The share of the rectangle's area inside the convex polygon, by sampling a grid.
double share_inside(const Polygon& polygon, float left, float top, float width, float height);

std::string nfkc(const std::string& text);
std::vector<std::string> split_at_blanks(const std::string& text);

RgbImage read_page(const std::filesystem::path& ppm);

}  // namespace ostrel::ocr::testing
