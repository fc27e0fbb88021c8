// The stand-ins of modules that are not linked yet: each answers its "не подключён" text, and
// none answers a failure or a default that looks real.

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "velkora/documents/open_document.hpp"
#include "velkora/pending/assistant.hpp"
#include "velkora/pending/ocr.hpp"
#include "velkora/pending/printing.hpp"
#include "velkora/pending/recognition.hpp"

using namespace velkora;
using namespace velkora::test_support;

TEST(StandIns, EachAnswersItsNotConnectedText) {
    TempDir dir;
    const std::string recognition(error_template(ErrorKind::RecognitionNotConnected));
    struct Case {
        std::string_view what;
        std::string answer;
        std::string_view expected;
    };
    const Case cases[] = {
        {"find_ocr_model_dir", pending::find_ocr_model_dir(dir.path()).error(), recognition},
        {"build_ocr_engine", pending::build_ocr_engine({}).error(), recognition},
        {"build_layout_engine", pending::build_layout_engine(dir / "layout.onnx").error(),
         "модуль разметки страницы ещё не подключён к программе"},
        {"print_to_file", pending::print_to_file(PrintPages{}, dir / "out.pdf").error().text(),
         "модуль печати ещё не подключён к программе"},
        {"ai_document_from_comparable", pending::ai_document_from_comparable({}, 0).error().text(),
         "модуль ассистента ещё не подключён к программе"},
        {"load_ai_settings", pending::load_ai_settings(dir.path(), dir.path()).error().text(),
         "модуль ассистента ещё не подключён к программе"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected) << c.what;
    EXPECT_EQ(recognition, "модуль распознавания ещё не подключён к программе");
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
}

// A start with pages to recognise says in the log that nothing started; no progress is sent.
TEST(StandIns, ARecognitionStartIsLoggedAsNotConnected) {
    Harness h;
    OpenDocument document;
    document.recognition_generation = 5;
    pending::start_recognition(h.shell, h.state(), document);  // no pages: nothing to say
    document.ocr_pages = {0, 2};
    pending::start_recognition(h.shell, h.state(), document);
    const auto lines = h.log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "00:00:00 распознавание: модуль распознавания ещё не подключён к программе"), 1);
    const auto state = document.recognition->lock();
    EXPECT_EQ(state->generation, 5u);
    EXPECT_FALSE(state->running);
    EXPECT_TRUE(state->pending_identities.empty());
    EXPECT_TRUE(h.shell.events().empty());
}
