/*
 * Checks how CTC model output becomes text: the best class per step, the collapse of those classes
 * into characters, and the building of the character table. Most decoding tests skip the model
 * tensor and hand a ready CtcArgmax to the decoder, either through steps for one picture or
 * written out for a batch. Classes and probabilities are flat arrays, with one picture's steps
 * after another's.
 */
#include <gtest/gtest.h>

#include "ostrel-ocr-core/processors/decode.hpp"

namespace ostrel::ocr {
namespace {

// The table blank, a, b, c, d, e (classes 0 to 5).
CtcLabelDecoder table_ae() { return new_ctc_label_decoder_from_list("abcde", false); }

CtcArgmax steps(std::vector<std::size_t> classes, std::vector<float> probabilities = {}) {
    // Without given probabilities every step counts as certain, so a non-empty text scores exactly
    // 1.
    if (probabilities.empty()) probabilities.assign(classes.size(), 1.0f);
    CtcArgmax argmax{std::move(classes), std::move(probabilities), 1, 0};
    // Counted from the member, since the parameter has already been moved from.
    argmax.steps = argmax.classes.size();
    return argmax;
}

TEST(CtcDecode, GreedyDecodingDropsBlanksRepeatsAndUnknownClasses) {
    struct Case {
        std::vector<std::size_t> classes;
        std::string text;
    };
    // A blank between equal classes keeps both, so 5, 0, 5 gives "ee" while 5, 5, 5 gives "e".
    // Class 7 lies outside the six-entry table: it yields no character, yet it still ends a run,
    // so 5, 7, 5 also gives "ee".
    const std::vector<Case> cases = {
        {{0, 5, 5, 0, 5}, "ee"}, {{5, 5, 5}, "e"},  {{1, 2, 2, 3}, "abc"},
        {{7, 7, 5}, "e"},        {{5, 7, 5}, "ee"}, {{0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        auto [text, score] = ctc_decode_next_row(table_ae(), steps(c.classes), 0);
        EXPECT_EQ(text, c.text);
        // With no character kept there is nothing to average, and the score is 0.
        EXPECT_EQ(score, c.text.empty() ? 0.0f : 1.0f);
    }
}

TEST(CtcDecode, ScoreIsTheMeanOfKeptProbabilitiesAndPositionsAreStepsOverLength) {
    std::vector<std::size_t> classes(40, 0);
    std::vector<float> probabilities(40, 0.9f);
    classes[3] = 1;
    probabilities[3] = 0.5f;
    classes[10] = 2;
    probabilities[10] = 1.0f;
    const CtcRow row = ctc_decode_row(table_ae(), steps(classes, probabilities), 0);
    EXPECT_EQ(row.text, "ab");
    // (0.5 + 1.0) / 2; the 0.9 of the 38 blank steps does not count.
    EXPECT_EQ(row.score, 0.75f);
    // Steps 3 and 10 over a length of 40: 3 / 40 = 0.075 and 10 / 40 = 0.25.
    EXPECT_EQ(row.positions, (std::vector<float>{0.075f, 0.25f}));
    EXPECT_EQ(row.columns, (std::vector<std::size_t>{3, 10}));
    EXPECT_EQ(row.sequence_length, 40u);
}

TEST(CtcDecode, ArgmaxTiesGoToTheLaterClassInContiguousAndStridedOutputs) {
    // Two pictures, two steps, three classes.
    const std::vector<float> values = {0.2f, 0.4f, 0.4f, 0.7f, 0.1f, 0.2f,  //
                                       0.3f, 0.3f, 0.3f, 0.0f, 0.0f, 1.0f};
    // Strides count floats, not bytes: 6 to the next picture, 3 to the next step, 1 to the next
    // class.
    const ArrayView contiguous(values.data(), {2, 2, 3}, {6, 3, 1});
    const CtcArgmax a = ctc_argmax(contiguous);
    // The first step ties 0.4 at classes 1 and 2 and gives 2; the third ties at all three classes
    // and gives 2 again.
    EXPECT_EQ(a.classes, (std::vector<std::size_t>{2, 0, 2, 2}));
    EXPECT_EQ(a.probabilities, (std::vector<float>{0.4f, 0.7f, 0.3f, 1.0f}));
    EXPECT_EQ(a.batch, 2u);
    EXPECT_EQ(a.steps, 2u);
    // The same values read through a transposed view: classes outermost in memory.
    std::vector<float> transposed(12);
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t v = 0; v < 3; ++v) transposed[v * 4 + i] = values[i * 3 + v];
    // Picture 1, step 0, class 1 is now at 1 · 2 + 0 · 1 + 1 · 4 = 6, where the contiguous layout
    // has it at 7.
    const ArrayView strided(transposed.data(), {2, 2, 3}, {2, 1, 4});
    const CtcArgmax b = ctc_argmax(strided);
    EXPECT_EQ(b.classes, a.classes);
    EXPECT_EQ(b.probabilities, a.probabilities);
}

TEST(CtcDecode, BatchDecodingKeepsPictureOrder) {
    // Two pictures of three steps: 1, 1, 0 reads "a" and 3, 0, 2 reads "cb".
    CtcArgmax argmax{{1, 1, 0, 3, 0, 2}, {1, 1, 1, 1, 1, 1}, 2, 3};
    const CtcDecodedWithPositions d = ctc_decode_batch_with_positions(table_ae(), argmax);
    EXPECT_EQ(d.texts, (std::vector<std::string>{"a", "cb"}));
    EXPECT_EQ(d.sequence_lengths, (std::vector<std::size_t>{3, 3}));
    EXPECT_EQ(ctc_decode_batch(table_ae(), argmax).texts, d.texts);
    EXPECT_TRUE(ctc_decode_batch(table_ae(), ctc_argmax(ArrayView(nullptr, {0, 0, 0}, {0, 0, 1}))).texts.empty());
}

TEST(CtcCharset, TablesFromDictionaryLines) {
    // 'а', nothing, 'бв', 'г': the first character of every non-empty line.
    const CtcLabelDecoder cyrillic = new_ctc_label_decoder(std::vector<std::string>{"а", "", "бв", "г"}, true, false);
    // The blank is put in front as U+0000 and the space is added at the end; the empty line takes
    // up no index.
    EXPECT_EQ(cyrillic.characters, (std::vector<char32_t>{U'\0', U'а', U'б', U'г', U' '}));
    EXPECT_FALSE(cyrillic.char_to_index.contains(U'в'));

    const CtcLabelDecoder fallback = new_ctc_label_decoder(std::nullopt, true, false);
    EXPECT_EQ(fallback.characters.size(), 38u);
    EXPECT_EQ(fallback.characters.back(), U' ');

    // A dictionary with nothing but empty lines does not bring in the built-in table.
    const CtcLabelDecoder empty = new_ctc_label_decoder(std::vector<std::string>{"", ""}, true, false);
    EXPECT_EQ(empty.characters, (std::vector<char32_t>{U'\0', U' '}));

    const CtcLabelDecoder space_last = new_ctc_label_decoder(std::vector<std::string>{"x", " "}, true, false);
    EXPECT_EQ(space_last.characters, (std::vector<char32_t>{U'\0', U'x', U' ', U' '}));
    // The space is in the table twice, at 2 from the dictionary and at 3 as the added one; the
    // reverse lookup keeps the later index.
    EXPECT_EQ(space_last.char_to_index.at(U' '), 3u);

    const CtcLabelDecoder as_is = new_ctc_label_decoder(std::vector<std::string>{"_", "q"}, false, true);
    // With these flags the list is taken unchanged: nothing is added, and its first entry serves
    // as the blank.
    EXPECT_EQ(as_is.characters, (std::vector<char32_t>{U'_', U'q'}));
    EXPECT_EQ(as_is.blank_index, 0u);
}

TEST(CtcDecode, CyrillicCharactersComeBackAsUtf8) {
    const CtcLabelDecoder decoder = new_ctc_label_decoder(std::vector<std::string>{"п", "р", "и"}, true, false);
    // The dictionary takes classes 1 to 3 and the added space is 4; the repeated 3 collapses into
    // one letter.
    auto [text, score] = ctc_decode_next_row(decoder, steps({1, 2, 3, 3, 0, 4, 1}), 0);
    EXPECT_EQ(text, "при п");
}

}  // namespace
}  // namespace ostrel::ocr
