// ostrel-ocr-read: the OCR pipeline as the program's engine builds it (detector, recogniser and
// dictionary of one model folder, per-character boxes on, every other setting the pipeline's
// default), run over page pictures. The recogniser's evaluation reads pages through it.
//
//   ostrel-ocr-read <model folder> <picture>...
//
// The model folder is laid out as the program's: libonnxruntime.so beside a `ppocr` folder with
// pp-ocrv5_mobile_det.onnx, cyrillic_pp-ocrv5_mobile_rec.onnx and ppocrv5_cyrillic_dict.txt.
// For each picture (any format velkora-image decodes) one JSON line:
//   {"picture":"<path>","text":"<regions in reading order, one a line>","seconds":<run time>,
//    "regions":[{"text":"<text>","box":[[x,y],…four corners as detection found them]},…]}
// or {"picture":"<path>","error":"<text>"}. The exit status is 1 when any picture failed.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "ostrel-ocr-core/core/inference/runtime.hpp"
#include "ostrel-ocr/pipeline.hpp"
#include "velkora-image/codecs.hpp"

namespace {

using namespace ostrel::ocr;

ColorType color_type(velkora::image::PictureLayout layout) {
    switch (layout) {
        case velkora::image::PictureLayout::Grey: return ColorType::L8;
        case velkora::image::PictureLayout::GreyAlpha: return ColorType::La8;
        case velkora::image::PictureLayout::Rgb: return ColorType::Rgb8;
        case velkora::image::PictureLayout::Rgba: return ColorType::Rgba8;
    }
    return ColorType::Rgb8;
}

std::expected<RgbImage, std::string> read_picture(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::unexpected("cannot open the file");
    std::ostringstream content;
    content << file.rdbuf();
    const std::string bytes = std::move(content).str();
    auto decoded = velkora::image::decode_picture(bytes);
    if (!decoded) return std::unexpected(decoded.error().text);
    velkora::image::Picture& p = *decoded;
    return DynamicImage(color_type(p.layout), p.width, p.height, std::move(p.samples)).into_rgb8();
}

nlohmann::json read_page(const OcrPipeline& pipeline, const std::filesystem::path& path) {
    nlohmann::json line = {{"picture", path.string()}};
    auto picture = read_picture(path);
    if (!picture) {
        line["error"] = picture.error();
        return line;
    }
    const auto started = std::chrono::steady_clock::now();
    auto run = run_ocr_pipeline(pipeline, {std::move(*picture)});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (!run) {
        line["error"] = run.error().display();
        return line;
    }
    std::string text;
    nlohmann::json regions = nlohmann::json::array();
    for (const TextRegion& region : run->front().text_regions) {
        text += *region.text + "\n";
        nlohmann::json box = nlohmann::json::array();
        for (const Point& p : region.bounding_box) box.push_back({p.x, p.y});
        regions.push_back({{"text", *region.text}, {"box", std::move(box)}});
    }
    line["text"] = text;
    line["regions"] = std::move(regions);
    line["seconds"] = took.count();
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <model folder> <picture>...\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    if (auto loaded = load_onnx_runtime(folder / "libonnxruntime.so"); !loaded) {
        std::fprintf(stderr, "%s\n", loaded.error().message().c_str());
        return 1;
    }
    OSTRELOCRBuilder builder(folder / "ppocr" / "pp-ocrv5_mobile_det.onnx",
                             folder / "ppocr" / "cyrillic_pp-ocrv5_mobile_rec.onnx",
                             folder / "ppocr" / "ppocrv5_cyrillic_dict.txt");
    builder.return_word_box = true;
    auto pipeline = build_ocr_pipeline(std::move(builder));
    if (!pipeline) {
        std::fprintf(stderr, "%s\n", pipeline.error().display().c_str());
        return 1;
    }
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        const nlohmann::json line = read_page(*pipeline, argv[i]);
        status |= line.contains("error") ? 1 : 0;
        std::printf("%s\n", line.dump().c_str());
        std::fflush(stdout);
    }
    return status;
}
