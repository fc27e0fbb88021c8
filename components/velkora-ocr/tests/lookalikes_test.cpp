// Recognised words in one script: Latin look-alikes inside Russian words become Cyrillic, and
// the reverse inside Latin words; the recognition pass applies it to every line.

#include "velkora-ocr/lookalikes.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "velkora-ocr/recognition.hpp"
#include "velkora-text/text.hpp"

namespace velkora::ocr {
namespace {

std::string unified(std::string_view text) {
    std::u32string chars = text::code_points(text);
    unify_lookalike_letters(chars);
    std::string out;
    for (const char32_t c : chars) text::append_utf8(out, c);
    return out;
}

TEST(LookalikeLetters, WordsTakeTheScriptOfMostOfTheirLetters) {
    struct Case {
        const char* read;
        const char* meant;
    };
    // Latin letters among Cyrillic ones are written as \x escapes, Cyrillic among Latin as \u.
    const Case cases[] = {
        {"АК\x54", "АКТ"},                       // a Latin T in a Russian word
        {"ОО\x4f", "ООО"},                       // a Latin O
        {"\x54\x65хнология", "Технология"},      // Latin T and e at the start
        {"ру\x62\x70", "ру\x62\x70"},            // as many Latin letters as Cyrillic: left alone
        {"Wind\u043Ews", "Windows"},             // a Cyrillic о in a Latin word
        {"OOO LLC", "OOO LLC"},                  // wholly Latin
        {"Договор подряда", "Договор подряда"},  // wholly Cyrillic
        {"№12-АК\x54", "№12-АКТ"},               // digits and marks stay, the letters unify
        {"В2\x42", "В2\x42"},                    // a digit parts the letters: each run is whole
        {"PDF-файл", "PDF-файл"},                // a hyphen parts the scripts too
        {"2005", "2005"},
        {"«ООО\x4f»,", "«ОООО»,"},
    };
    for (const Case& c : cases) EXPECT_EQ(unified(c.read), c.meant) << c.read;
}

TEST(LookalikeLetters, TheRecognitionPassUnifiesEveryWordOfALine) {
    ostrel::ocr::TextRegion region;
    region.bounding_box = {{0, 0}, {300, 0}, {300, 20}, {0, 20}};
    region.text = std::make_shared<const std::string>("  АК\x54 ООО «Р\x6fмашка» OOO LLC ");
    region.confidence = 0.9f;
    const GreyImage page{320, 40, image::PictureLayout::Grey, std::vector<std::uint8_t>(320 * 40, 255)};
    const std::vector<OcrLine> lines = ocr_lines_from_regions({region}, page, 128);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "АКТ ООО «Ромашка» OOO LLC");
    ASSERT_EQ(lines[0].words.size(), 5u);
    EXPECT_EQ(lines[0].words[0].text, "АКТ");
    EXPECT_EQ(lines[0].words[2].text, "«Ромашка»");
    EXPECT_EQ(lines[0].words[3].text, "OOO");
}

}  // namespace
}  // namespace velkora::ocr
