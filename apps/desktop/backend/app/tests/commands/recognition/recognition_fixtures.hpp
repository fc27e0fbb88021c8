#pragma once
// velkora-cmd runs over the recognition scans, and tesseract's words of the same pictures.

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "velkora-json/json_text.hpp"

#include "cmd_session.hpp"
#include "document_fixtures.hpp"

namespace velkora::test_support {

// A4 at 300 dpi: points per pixel.
inline constexpr double kPointsPerPixel = 72.0 / 300.0;

inline fs::path scan(const std::string& name) { return fs::path(VELKORA_RECOGNITION_FIXTURES) / name; }

inline fs::path test_models() { return fs::path(VELKORA_TEST_MODELS_DIR); }
// The program's default model folder, as setup lays it out.
inline fs::path default_models() { return fs::path(VELKORA_DEFAULT_MODELS_DIR); }

// velkora-cmd over `lines`, with its folders under `dir` and its models in `models`.
// A recognition run has a cache folder of its own (dir/cache), as a user's home has.
inline CmdRun run_recognition(const TempDir& dir, const std::vector<Json>& lines,
                              const fs::path& models = test_models()) {
    return run_cmd(dir, lines,
                   {.env = {{"VELKORA_OCR_DIR", models.string()}, {"XDG_CACHE_HOME", (dir / "cache").string()}}});
}

inline std::string nfkc(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
    std::string out;
    normalizer->normalize(icu::UnicodeString::fromUTF8(text), status).toUTF8String(out);
    return out;
}

// One word tesseract read with a confidence of at least 90, its box in pixels.
struct TesseractWord {
    std::string text;
    double left = 0, top = 0, width = 0, height = 0;
};

inline std::vector<TesseractWord> tesseract_words(const fs::path& png) {
    // One thread: on a busy machine its threads would mostly wait for one another.
    const ToolRun run = run_tool("OMP_THREAD_LIMIT=1 tesseract " + quoted(png) + " - -l eng tsv 2> /dev/null", false);
    std::vector<TesseractWord> words;
    for (const std::string& line : lines_of(run.out)) {
        std::vector<std::string> cells;
        std::stringstream in(line);
        for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
        if (cells.size() < 12 || cells[0] != "5" || cells[11].empty()) continue;
        if (std::stod(cells[10]) < 90) continue;
        words.push_back(
            {cells[11], std::stod(cells[6]), std::stod(cells[7]), std::stod(cells[8]), std::stod(cells[9])});
    }
    return words;
}

inline bool is_number(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace velkora::test_support
