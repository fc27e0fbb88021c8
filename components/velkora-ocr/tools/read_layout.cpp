// velkora-ocr-layout: the page layout engine as the program builds it (build_layout_engine), run
// over page pictures. The layout model's evaluation reads pages through it.
//
//   velkora-ocr-layout <libonnxruntime.so> <layout model> <picture.ppm>...
//
// For each picture (binary PPM) one JSON line:
//   {"picture":"<path>","width":W,"height":H,"seconds":<run time>,
//    "elements":[{"label":"<label>","score":S,"box":[x0,y0,x1,y1]},…],   (the adapter's output)
//    "regions":[{"kind":K,"score":S,"box":[x0,y0,x1,y1]},…]}            (detect_page_layout's)
// or {"picture":"<path>","error":"<text>"}. The exit status is 1 when anything failed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "ostrel-ocr-core/core/inference/runtime.hpp"
#include "velkora-ocr/engine.hpp"
#include "velkora-test-support/ppm.hpp"

namespace {

using namespace velkora::ocr;

// Loads ONNX Runtime and a layout model once, then reads the pictures in turn and prints one JSON
// object for each. Detection runs on a batch of a single picture, and its output is written in two
// forms: the raw elements, with their polygons reduced to upright boxes, and the regions that
// layout_regions derives from them. A picture that fails yields an object with an error, and the
// loop goes on to the next.
nlohmann::json element_json(const ostrel::ocr::LayoutElement& element) {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The box starts from the first point, not from zero: otherwise a polygon spanning 100 to 200
    // would come out as 0 to 200. One without points keeps a box of zeros.
    if (!element.bbox.empty()) {
        x0 = x1 = element.bbox[0][0];
        y0 = y1 = element.bbox[0][1];
    }
    for (const auto& [x, y] : element.bbox) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    return {{"label", element.label}, {"score", element.score}, {"box", {x0, y0, x1, y1}}};
}

nlohmann::json read_page(const LayoutEngine& engine, const std::filesystem::path& path) {
    nlohmann::json line = {{"picture", path.string()}};
    auto picture = velkora::testing::read_ppm(path);
    // Every failure of read_ppm gets this one text, whatever its cause.
    if (!picture) {
        line["error"] = "not a binary PPM picture";
        return line;
    }
    const std::uint32_t width = picture->width, height = picture->height;
    line["width"] = width;
    line["height"] = height;
    std::vector<ostrel::ocr::RgbImage> batch;
    batch.emplace_back(width, height, std::move(picture->samples));
    // The clock covers detection alone: reading the file and filling the batch come before it, the
    // JSON after it.
    const auto started = std::chrono::steady_clock::now();
    auto output = ostrel::ocr::run_layout_detection(engine.predictor, std::move(batch));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    // An error at this point leaves width and height in the line, but no seconds, elements or
    // regions.
    if (!output) {
        line["error"] = ostrel::ocr::format_ocr_error(output.error());
        return line;
    }
    nlohmann::json elements = nlohmann::json::array();
    // An output without any entry gives an empty array and no error.
    if (!output->elements.empty())
        for (const auto& element : output->elements.front()) elements.push_back(element_json(element));
    nlohmann::json regions = nlohmann::json::array();
    // The kind is written as the enum's number, so renumbering the enum changes what readers of
    // this output see.
    for (const LayoutRegion& region : layout_regions(*output, width, height))
        regions.push_back({{"kind", static_cast<int>(region.kind)},
                           {"score", region.score},
                           {"box", {region.x0, region.y0, region.x1, region.y1}}});
    line["seconds"] = took.count();
    line["elements"] = std::move(elements);
    line["regions"] = std::move(regions);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    // Two arguments are enough: with no pictures the model is still loaded, nothing is printed and
    // the status is 0. Wrong usage returns 2, apart from the 1 for failures.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <libonnxruntime.so> <layout model> <picture.ppm>...\n", argv[0]);
        return 2;
    }
    // The runtime has to be loaded before the engine is built on it.
    if (auto loaded = ostrel::ocr::load_onnx_runtime(argv[1]); !loaded) {
        std::fprintf(stderr, "%s\n", loaded.error().message().c_str());
        return 1;
    }
    auto engine = build_layout_engine(argv[2]);
    if (!engine) {
        std::fprintf(stderr, "%s\n", format_ocr_engine_error(engine.error()).c_str());
        return 1;
    }
    int status = 0;
    for (int i = 3; i < argc; ++i) {
        const nlohmann::json line = read_page(*engine, argv[i]);
        // The status stays 1 once set, even when later pictures succeed.
        if (line.contains("error")) status = 1;
        std::printf("%s\n", line.dump().c_str());
        // Flushing per picture hands each line to a reading process at once, and keeps finished
        // lines if a later picture ends the program.
        std::fflush(stdout);
    }
    return status;
}
