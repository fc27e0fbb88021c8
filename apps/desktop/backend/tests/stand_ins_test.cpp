// The stand-ins of modules that are not linked yet: each answers its "не подключён" text, and
// none answers a failure or a default that looks real.

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "velkora/documents/open_document.hpp"
#include "velkora/pending/assistant.hpp"

using namespace velkora;
using namespace velkora::test_support;

TEST(StandIns, EachAnswersItsNotConnectedText) {
    TempDir dir;
    struct Case {
        std::string_view what;
        std::string answer;
        std::string_view expected;
    };
    const Case cases[] = {
        {"ai_document_from_comparable", pending::ai_document_from_comparable({}, 0).error().text(),
         "модуль ассистента ещё не подключён к программе"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected) << c.what;
}
