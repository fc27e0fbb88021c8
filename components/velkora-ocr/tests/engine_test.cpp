// The model folder search and the engine builds, over copies of the test model folder.

#include "velkora-ocr/engine.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "velkora-ocr/recognition.hpp"

namespace velkora::ocr {
namespace {

namespace fs = std::filesystem;

// A folder that lives as long as the object. The process id keeps parallel test runs apart, and
// the object's address separates folders that exist at the same time within one run.
struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("velkora-ocr-engine-" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    TempFolder() { fs::create_directories(path); }
    // Symbolic links are removed without being followed, so the test models they point to stay in
    // place.
    ~TempFolder() { fs::remove_all(path); }
};

const fs::path kModels = VELKORA_TEST_MODELS_DIR;

// A model folder of links to the test models, without the files named in `left_out`.
fs::path model_folder(const fs::path& at, const std::vector<std::string>& left_out = {}) {
    // The subfolder must exist before the links are made in it; the runtime's link goes beside it,
    // directly in the folder.
    fs::create_directories(at / "ppocr");
    const OcrModelPaths from = ocr_model_paths(kModels), to = ocr_model_paths(at);
    // The optional layout model gets no link. The canonical source path is absolute, so a link
    // resolves from the temporary folder, and a missing test model throws here.
    for (const auto& [source, target] : {std::pair{from.runtime, to.runtime},
                                         {from.detector, to.detector},
                                         {from.recognizer, to.recognizer},
                                         {from.dictionary, to.dictionary}})
        if (std::ranges::find(left_out, target.filename().string()) == left_out.end())
            fs::create_symlink(fs::canonical(source), target);
    return at;
}

TEST(ModelFolder, TheFirstCompleteCandidateWins) {
    TempFolder temp;
    const fs::path lacking = model_folder(temp.path / "a", {"ppocrv5_cyrillic_dict.txt"});
    const fs::path complete = model_folder(temp.path / "b");
    // The first candidate lacks only its dictionary, which is enough for the search to pass over
    // it whole. The paths below must all come from the second.
    auto found = first_model_folder({lacking, complete});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->dictionary, complete / "ppocr" / "ppocrv5_cyrillic_dict.txt");
    EXPECT_EQ(found->runtime, complete / "libonnxruntime.so");
    EXPECT_EQ(found->layout_model, complete / "ppocr" / "pp-doclayout-l.onnx");  // not required

    // The folder takes the dictionary's place before model_folder runs. Leaving that name out
    // below is needed, since creating a link over an existing path would throw.
    fs::create_directories(temp.path / "c" / "ppocr" / "ppocrv5_cyrillic_dict.txt");  // a folder is no file
    const fs::path folder_dict = model_folder(temp.path / "c", {"ppocrv5_cyrillic_dict.txt"});
    auto missing = first_model_folder({lacking, folder_dict});
    ASSERT_FALSE(missing);
    // The message lists every candidate in the order searched, not just the last.
    EXPECT_EQ(format_ocr_engine_error(missing.error()),
              "модели распознавания не найдены: " + lacking.string() + ", " + folder_dict.string());
}

TEST(ModelFolder, CandidatesInOrderWithTheBuildTreeLast) {
    ::setenv("VELKORA_OCR_DIR", "\xFF\xFE", 1);  // not UTF-8: ignored
    std::vector<fs::path> candidates = ocr_model_candidates(fs::path("/res"));
    EXPECT_EQ(candidates.front(), fs::path("/res"));
    // Stops the test before the null pointer could reach the path and string constructors.
    ASSERT_NE(std::getenv("VELKORA_BUILD_TREE"), nullptr);
    EXPECT_EQ(candidates.back(), fs::path(std::getenv("VELKORA_BUILD_TREE")));
    {
        // Without the build's setting nothing of the build is looked at.
        const std::string tree = std::getenv("VELKORA_BUILD_TREE");
        ::unsetenv("VELKORA_BUILD_TREE");
        // The variable is unset just for this call. Its value was copied first, because the
        // pointer from getenv may not survive the change, and it is put back for later tests.
        const std::vector<fs::path> released = ocr_model_candidates(fs::path("/res"));
        ::setenv("VELKORA_BUILD_TREE", tree.c_str(), 1);
        EXPECT_EQ(released.size(), candidates.size() - 1);
    }
    ::setenv("VELKORA_OCR_DIR", "", 1);  // empty: the current folder, first
    candidates = ocr_model_candidates(std::nullopt);
    EXPECT_EQ(candidates.front(), fs::path(""));
    ::unsetenv("VELKORA_OCR_DIR");
}

// Pages at once and the shared pool together keep as many threads busy as there are processors.
TEST(Engines, RecognitionThreadsFillTheProcessors) {
    struct Case {
        std::uint32_t cores, pages, pool;
    };
    // In each case from one core up, pages plus pool threads minus one equals the cores: 2 + 7 - 1
    // = 8 and 3 + 13 - 1 = 15. Zero cores are treated as one.
    for (const Case& c : {Case{0, 1, 1}, Case{1, 1, 1}, Case{4, 1, 4}, Case{7, 1, 7}, Case{8, 2, 7}, Case{15, 3, 13}}) {
        const RecognitionThreads threads = recognition_threads(c.cores);
        EXPECT_EQ(threads.pages_at_once, c.pages) << c.cores;
        EXPECT_EQ(threads.pool_threads, c.pool) << c.cores;
    }
}

TEST(Engines, BuildOnceAndKeepTheFirstRuntime) {
    TempFolder temp;
    auto engine = build_ocr_engine(ocr_model_paths(model_folder(temp.path / "a")));
    ASSERT_TRUE(engine) << format_ocr_engine_error(engine.error());
    // Another runtime path later: the first outcome stands.
    OcrModelPaths elsewhere = ocr_model_paths(model_folder(temp.path / "b"));
    // This path is never created, so the build can succeed only if the runtime already loaded is
    // used again.
    elsewhere.runtime = temp.path / "none" / "libonnxruntime.so";
    EXPECT_TRUE(build_ocr_engine(elsewhere));
    // A model file gone between search and build.
    OcrModelPaths gone = elsewhere;
    // The copy keeps the missing runtime path as well, yet the error must name just the
    // recognizer.
    gone.recognizer = temp.path / "none.onnx";
    EXPECT_EQ(format_ocr_engine_error(build_ocr_engine(gone).error()),
              "модели распознавания не найдены: " + gone.recognizer.string());
    auto layout = build_layout_engine(temp.path / "pp-doclayout-l.onnx");
    ASSERT_FALSE(layout);
    // The layout engine reports a missing model by kind and bare path, without the Russian
    // sentence that the formatter puts before it.
    EXPECT_EQ(layout.error().kind, OcrEngineError::Kind::ModelsMissing);
    EXPECT_EQ(layout.error().text, (temp.path / "pp-doclayout-l.onnx").string());
    // A blank page has no lines.
    auto blank = recognize_page_once(
        *engine, PageRaster{400, 300, image::PictureLayout::Rgb, std::vector<std::uint8_t>(400 * 300 * 3, 255)});
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->empty());
}

// Checks that recognition hands the page back in its original size, layout and bytes, since later
// steps read the same picture.
TEST(Engines, TheRecognisedPageComesBackUnchangedForTheReadsAfterIt) {
    TempFolder temp;
    auto engine = build_ocr_engine(ocr_model_paths(model_folder(temp.path)));
    ASSERT_TRUE(engine) << format_ocr_engine_error(engine.error());
    PageRaster page{400, 300, image::PictureLayout::Rgb, {}};
    // The values wrap at 256, giving 0, 7, 14 and so on. Neighbouring channels differ, and so do
    // neighbouring rows, because a row's 1200 bytes are no multiple of 256; swapped channels or
    // shifted rows would therefore show.
    for (std::size_t i = 0; i < std::size_t{400} * 300 * 3; ++i)
        page.samples.push_back(static_cast<std::uint8_t>(i * 7));
    // The copy has to be taken before the page is moved into the call.
    const std::vector<std::uint8_t> drawn = page.samples;
    auto read = recognize_page(*engine, std::move(page));
    ASSERT_TRUE(read) << format_ocr_engine_error(read.error());
    const image::PictureView back = view_of(read->picture);
    EXPECT_EQ(back.width, 400u);
    EXPECT_EQ(back.height, 300u);
    EXPECT_EQ(back.layout, image::PictureLayout::Rgb);
    EXPECT_TRUE(std::ranges::equal(back.samples, drawn));
}

}  // namespace
}  // namespace velkora::ocr
