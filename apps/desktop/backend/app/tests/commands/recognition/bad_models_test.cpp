// Broken model folders: each a copy of the test folder with one file spoiled. Documents still
// open; the view's ocr.unavailable carries the reason, and no page is recognised.

#include <gtest/gtest.h>

#include "commands/recognition/recognition_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// A copy of the test model folder (links to its files) with `spoil` applied.
fs::path model_copy(const TempDir& dir, const std::function<void(const fs::path&)>& spoil) {
    const fs::path folder = dir / "models";
    fs::create_directories(folder / "ppocr");
    fs::create_symlink(fs::canonical(test_models() / "libonnxruntime.so"), folder / "libonnxruntime.so");
    for (const char* name :
         {"pp-ocrv5_mobile_det.onnx", "cyrillic_pp-ocrv5_mobile_rec.onnx", "ppocrv5_cyrillic_dict.txt"})
        fs::create_symlink(fs::canonical(test_models() / "ppocr" / name), folder / "ppocr" / name);
    spoil(folder);
    return folder;
}

void replace_file(const fs::path& path, std::string_view bytes) {
    fs::remove(path);
    write_text(path, bytes);
}

std::string random_bytes(std::size_t count) {
    std::string bytes;
    unsigned state = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(state >> 16));
    }
    return bytes;
}

struct Unavailable {
    CmdRun run;
    std::string reason;  // ocr.unavailable of the opened document's view
};

Unavailable open_with(const TempDir& dir, const fs::path& models) {
    Unavailable out;
    out.run = run_recognition(dir, {open_command(scan("words.pdf")), wait_for_jobs()}, models);
    if (!out.run.answers.empty() && out.run.answers[0].contains("ok")) {
        const Json& reason = out.run.answers[0]["ok"]["ocr"]["unavailable"];
        if (reason.is_string()) out.reason = reason.get<std::string>();
    }
    return out;
}

}  // namespace

TEST(BadModels, EachSpoiledFileGivesItsReasonAndNoRecognition) {
    struct Case {
        std::string what;
        std::function<void(const fs::path&)> spoil;
        std::function<std::string(const fs::path&)> reason_start;
    };
    const Case cases[] = {
        {"a detector of random bytes",
         [](const fs::path& f) { replace_file(f / "ppocr/pp-ocrv5_mobile_det.onnx", random_bytes(100)); },
         [](const fs::path& f) {
             return "распознавание: model load failed for '" + (f / "ppocr/pp-ocrv5_mobile_det.onnx").string() +
                    "': failed to create ONNX session; suggested fix: ";
         }},
        {"a dictionary that is not UTF-8",
         [](const fs::path& f) { replace_file(f / "ppocr/ppocrv5_cyrillic_dict.txt", "\xFF\xFE"); },
         [](const fs::path& f) {
             return "распознавание: invalid input: Failed to read character dictionary from '" +
                    (f / "ppocr/ppocrv5_cyrillic_dict.txt").string() + "': ";
         }},
        {"a text file as the runtime",
         [](const fs::path& f) { replace_file(f / "libonnxruntime.so", "not a library\n"); },
         [](const fs::path&) { return std::string("ONNX Runtime не загрузился: "); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path models = model_copy(dir, c.spoil);
        const Unavailable opened = open_with(dir, models);
        ASSERT_EQ(opened.run.answers.size(), 2u) << opened.run.log;
        EXPECT_TRUE(opened.run.answers[0].contains("ok"));
        EXPECT_EQ(opened.reason.rfind(c.reason_start(models), 0), 0u) << opened.reason;
        EXPECT_NE(opened.run.log.find("распознавание недоступно: " + opened.reason), std::string::npos)
            << opened.run.log;
        EXPECT_TRUE(events_named(opened.run, "ocr-progress").empty());
    }
    // The runtime's failure names the file.
    TempDir dir;
    const fs::path models = model_copy(dir, [](const fs::path& f) { replace_file(f / "libonnxruntime.so", "text"); });
    EXPECT_NE(open_with(dir, models).reason.find((models / "libonnxruntime.so").string()), std::string::npos);
}

TEST(BadModels, ABrokenLayoutModelLeavesRecognitionWorking) {
    TempDir dir;
    const fs::path models = model_copy(
        dir, [](const fs::path& f) { write_text(f / "ppocr/pp-doclayout-l.onnx", "broken"); });
    const Unavailable opened = open_with(dir, models);
    EXPECT_NE(opened.run.log.find("разметка страницы недоступна: распознавание: "), std::string::npos)
        << opened.run.log;
    EXPECT_NE(opened.run.log.find("распознавание: модели загружены"), std::string::npos);
    EXPECT_TRUE(opened.reason.empty());
    const std::vector<Json> progress = events_named(opened.run, "ocr-progress");
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_TRUE(progress[0]["error"].is_null());
}

TEST(BadModels, AClassifierAsDetectorFailsEachPageAndTheRunGoesOn) {
    TempDir dir;
    const fs::path models = model_copy(dir, [](const fs::path& f) {
        fs::remove(f / "ppocr/pp-ocrv5_mobile_det.onnx");
        fs::create_symlink(fs::canonical(test_models() / "../ch_ppocr_mobile_v2.0_cls_infer.onnx"),
                           f / "ppocr/pp-ocrv5_mobile_det.onnx");
    });
    // The first page's failure does not stop the second.
    const CmdRun run = run_recognition(dir, {open_command(scan("two-scans.pdf")), wait_for_jobs()}, models);
    const std::vector<Json> progress = events_named(run, "ocr-progress");
    ASSERT_EQ(progress.size(), 2u) << run.log;
    for (std::size_t page = 0; page < 2; ++page) {
        EXPECT_EQ(progress[page]["done"], page + 1);
        EXPECT_EQ(progress[page]["finished"], page == 1);
        // The page's event tells the user in Russian; the log keeps the engine's own text.
        EXPECT_EQ(progress[page]["error"], "стр. " + std::to_string(page + 1) + ": текст страницы не распознан");
    }
    EXPECT_NE(run.log.find("распознавание: стр. 1 ошибка: распознавание: adapter execution failed: "
                           "TextDetectionAdapter: "),
              std::string::npos);
}

// The shipped layout model spoiled three ways: left out, cut short, and a model of another shape
// (the text detector in its place). Each failure is logged once, in the Parts' words, and the
// page is recognised all the same, without layout.
TEST(BadModels, ASpoiledLayoutModelIsLoggedOnceAndThePageIsStillRead) {
    const fs::path shipped = default_models() / "ppocr" / "pp-doclayout-l.onnx";
    if (!fs::is_regular_file(shipped)) GTEST_SKIP() << "no layout model is laid out: models/layout has none yet";
    const std::string bytes = read_text(shipped);
    struct Case {
        std::string what;
        std::function<void(const fs::path&)> spoil;
        std::string line;  // the one log line that tells of it
    };
    const Case cases[] = {
        {"left out", [](const fs::path&) {}, "разметка страницы недоступна: модели распознавания не найдены: "},
        {"cut short",
         [&](const fs::path& f) { write_text(f / "ppocr/pp-doclayout-l.onnx", bytes.substr(0, bytes.size() / 2)); },
         "разметка страницы недоступна: распознавание: model load failed for '"},
        {"another shape",
         [](const fs::path& f) {
             fs::create_symlink(fs::canonical(test_models() / "ppocr/pp-ocrv5_mobile_det.onnx"),
                                f / "ppocr/pp-doclayout-l.onnx");
         },
         "разметка стр. 1: распознавание: adapter execution failed: LayoutDetectionAdapter: PPDocLayout forward "
         "(batch_size=1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const CmdRun run = run_recognition(dir, {open_command(scan("words.pdf")), wait_for_jobs()},
                                           model_copy(dir, c.spoil));
        std::size_t told = 0;
        for (std::size_t at = run.log.find(c.line); at != std::string::npos; at = run.log.find(c.line, at + 1)) ++told;
        EXPECT_EQ(told, 1u) << run.log;
        EXPECT_NE(run.log.find("распознавание: модели загружены"), std::string::npos) << run.log;
        const std::vector<Json> progress = events_named(run, "ocr-progress");
        ASSERT_EQ(progress.size(), 1u) << run.log;
        EXPECT_TRUE(progress[0]["error"].is_null()) << progress[0];
        EXPECT_NE(run.log.find("распознавание: стр. 1 готова, слов "), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("готова, слов 0,"), std::string::npos) << run.log;
    }
}
