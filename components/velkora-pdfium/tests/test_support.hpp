#pragma once
// Helpers of the PDFium component's tests: fixtures, the outside tools, picture comparison.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-pdfium/engine.hpp"
#include "velkora-pdfium/render_source.hpp"
#include "velkora-test-support/picture_difference.hpp"
#include "velkora-test-support/ppm.hpp"
#include "velkora-test-support/run_tool.hpp"
#include "velkora-test-support/scoped_env.hpp"
#include "velkora-test-support/temp_folder.hpp"

namespace velkora::pdfium::testing {

using Bytes = std::vector<std::uint8_t>;

// A generated fixture of the build, or a committed one of the sources.
std::filesystem::path fixture(const std::string& name);
std::filesystem::path source_fixture(const std::string& name);

// The whole file; a name ending in ".gz" is decompressed. Empty when it cannot be read.
Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);

using velkora::testing::run_tool_to_file;
using velkora::testing::TempFolder;

// Sets VELKORA_PDFIUM_PATH (or unsets it, for null) while it lives.
class ScopedPdfiumPath : public velkora::testing::ScopedEnv {
public:
    explicit ScopedPdfiumPath(const char* value)
        : ScopedEnv("VELKORA_PDFIUM_PATH", value != nullptr ? std::optional<std::string>(value) : std::nullopt) {}
};

// A render source of these bytes: the same key for the same bytes within a test run, as an open
// document keeps one key per revision. Thread-safe.
RenderSource source_of(const Bytes& bytes);

// An engine over the library that the default search finds (the vendor folder of the tree).
std::optional<PdfiumEngine> load_test_engine();

// A test over that engine, which fails at set-up when the library does not load.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = load_test_engine();
        ASSERT_TRUE(engine_.has_value()) << "PDFium is not loadable";
    }
    PdfiumEngine& engine() { return *engine_; }

private:
    std::optional<PdfiumEngine> engine_;
};

// Pictures read back from outside renderers (PPM files) and decoded PNGs.
using velkora::testing::Picture;
using velkora::testing::read_ppm;

// What pdfinfo says of one page (0-based): its size in points as stored and its rotation.
struct PageInfo {
    double width = 0;
    double height = 0;
    int rotation = 0;
};
std::optional<PageInfo> pdfinfo_page(const std::filesystem::path& pdf, int page_index);

// pdftoppm's picture of one page (0-based), scaled to `width` × `height` pixels as displayed.
std::optional<Picture> pdftoppm_page(const std::filesystem::path& pdf, int page_index, std::uint32_t width,
                                     std::uint32_t height);

// A PNG decoded by libpng into its own channel count (3 for RGB, 4 for RGBA).
std::optional<Picture> decode_png(const Bytes& png);

// The filter type byte of every row of an 8-bit PNG, read from its inflated image data.
std::vector<int> png_row_filters(const Bytes& png, std::uint32_t channels);

// Standard Base64 back to bytes; nothing on a character outside the alphabet.
std::optional<Bytes> base64_decode(const std::string& text);

// How far two RGB pictures are apart (see picture_difference.hpp).
using velkora::testing::compare_rgb;
using velkora::testing::Difference;

}  // namespace velkora::pdfium::testing
