/*
 * Turns the class scores of a CTC recogniser into text. The charset builders make a character list
 * with a reverse index, and a label decoder takes it over, either with a blank placed in front or
 * as it stands. ctc_argmax cuts a batch × steps × classes array down to one class and value per
 * step. The decode functions then drop blanks and repeats for each picture, so a CtcArgmax has to
 * be made before decoding. Parallel decoding only reads the decoder and the argmax.
 */
#include "ostrel-ocr-core/processors/decode.hpp"

#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "ostrel-ocr-core/processors/simd.hpp"
#include "ostrel-ocr-core/utils/parallel.hpp"
#include "velkora-text/text.hpp"

namespace ostrel::ocr {
namespace {

constexpr std::string_view default_characters = "0123456789abcdefghijklmnopqrstuvwxyz";

// The characters of a dictionary's text, in order.
std::vector<char32_t> code_point_list(std::string_view text) {
    const std::u32string points = velkora::text::code_points(text);
    return {points.begin(), points.end()};
}

// The space goes in before the index is built, so it takes the position right after the last
// dictionary character.
CtcCharset finish_charset(std::vector<char32_t> characters, bool append_space) {
    if (append_space) characters.push_back(U' ');
    CtcCharset charset{std::move(characters), {}};
    for (std::size_t i = 0; i < charset.characters.size(); ++i)
        insert_char_index(charset.char_to_index, charset.characters[i], i);
    return charset;
}

// Shifts every character up by one to free class 0 for the blank: with the default set '0' moves
// from 0 to 1 and 'a' from 10 to 11. The charset's own index would be off by one here, so a new
// one is built.
CtcLabelDecoder decoder_with_blank(CtcCharset charset) {
    CtcLabelDecoder decoder;
    decoder.characters.reserve(charset.characters.size() + 1);
    decoder.characters.push_back(U'\0');
    decoder.characters.insert(decoder.characters.end(), charset.characters.begin(), charset.characters.end());
    for (std::size_t i = 0; i < decoder.characters.size(); ++i)
        insert_char_index(decoder.char_to_index, decoder.characters[i], i);
    return decoder;
}

// The last class whose value is not below the step's maximum: ties go to the later class.
std::pair<std::size_t, float> best_of_run(const float* values, std::size_t count) {
    const float best = simd_max_f32(values, count);
    for (std::size_t v = count; v-- > 0;)
        if (values[v] >= best) return {v, best};
    // Reached when the run is empty or the maximum is NaN, since no value then passes the
    // comparison.
    return {0, best};
}

}  // namespace

void insert_char_index(CharIndexMap& map, char32_t character, std::size_t index) {
    // A repeated character ends up with its last index, while the character list still holds both
    // entries, so either class decodes.
    map.insert_or_assign(character, index);
}

CtcCharset ctc_charset_from_dictionary(const std::optional<std::vector<std::string>>& lines, bool append_space) {
    // Only an absent dictionary selects the default characters; one that is present but empty
    // gives an empty charset, plus the space if asked for.
    if (!lines) return finish_charset(code_point_list(default_characters), append_space);
    std::vector<char32_t> characters;
    characters.reserve(lines->size() + 1);
    for (const std::string& line : *lines) {
        // Only the first code point of a line counts. Empty lines take no index, so "a", "", "b"
        // give a = 0 and b = 1.
        if (std::size_t first = 0; !line.empty()) characters.push_back(velkora::text::next_code_point(line, first));
    }
    return finish_charset(std::move(characters), append_space);
}

CtcCharset ctc_charset_from_list(std::optional<std::string_view> text, bool append_space) {
    return finish_charset(code_point_list(text.value_or(default_characters)), append_space);
}

CtcLabelDecoder new_ctc_label_decoder(const std::optional<std::vector<std::string>>& lines, bool append_space,
                                      bool as_is) {
    CtcCharset charset = ctc_charset_from_dictionary(lines, append_space);
    // Taken as it is, the dictionary's own first entry sits at class 0 and is treated as the
    // blank.
    if (!as_is) return decoder_with_blank(std::move(charset));
    return CtcLabelDecoder{std::move(charset.characters), std::move(charset.char_to_index), 0};
}

CtcLabelDecoder new_ctc_label_decoder_from_list(std::optional<std::string_view> text, bool append_space) {
    return decoder_with_blank(ctc_charset_from_list(text, append_space));
}

// flat_index counts steps across the whole batch: with 40 steps, 85 is picture 2, step 5. The
// array must have three dimensions and at least one step, which ctc_argmax checks first.
std::pair<std::size_t, float> ctc_argmax_row(const ArrayView& output, std::size_t flat_index) {
    const std::size_t steps = output.shape()[1];
    const std::size_t classes = output.shape()[2];
    const float* row = output.data() + static_cast<std::ptrdiff_t>(flat_index / steps) * output.strides()[0] +
                       static_cast<std::ptrdiff_t>(flat_index % steps) * output.strides()[1];
    if (output.is_standard_layout()) return best_of_run(row, classes);
    const std::ptrdiff_t stride = output.strides()[2];
    // NaN never compares greater, so it is passed over; a row of nothing but NaN yields class 0
    // with minus infinity.
    float best = -std::numeric_limits<float>::infinity();
    for (std::size_t v = 0; v < classes; ++v) {
        const float value = row[static_cast<std::ptrdiff_t>(v) * stride];
        if (value > best) best = value;
    }
    for (std::size_t v = classes; v-- > 0;)
        if (row[static_cast<std::ptrdiff_t>(v) * stride] >= best) return {v, best};
    return {0, best};
}

CtcArgmax ctc_argmax(const ArrayView& output) {
    CtcArgmax result;
    if (output.ndim() != 3 || output.size() == 0) return result;
    result.batch = output.shape()[0];
    result.steps = output.shape()[1];
    const std::size_t total = result.batch * result.steps;
    result.classes.resize(total);
    result.probabilities.resize(total);
    // The vectors already have their full size and each i writes only its own slots, so the ranges
    // need no lock.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, total), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            auto [index, probability] = ctc_argmax_row(output, i);
            result.classes[i] = index;
            result.probabilities[i] = probability;
        }
    });
    return result;
}

// With blank 0, the classes 0 1 1 0 1 2 keep steps 1, 4 and 5 and give the characters of 1, 1 and
// 2, at positions 1/6, 4/6 and 5/6. picture must be below argmax.batch.
CtcRow ctc_decode_row(const CtcLabelDecoder& decoder, const CtcArgmax& argmax, std::size_t picture) {
    CtcRow row;
    row.sequence_length = argmax.steps;
    const std::size_t begin = picture * argmax.steps;
    // Starting from the blank lets a character at the very first step through.
    std::size_t previous = decoder.blank_index;
    float sum = 0.0f;
    std::size_t kept = 0;
    for (std::size_t t = 0; t < argmax.steps; ++t) {
        const std::size_t c = argmax.classes[begin + t];
        if (c != previous && c != decoder.blank_index && c < decoder.characters.size()) {
            velkora::text::append_utf8(row.text, decoder.characters[c]);
            sum += argmax.probabilities[begin + t];
            ++kept;
            row.positions.push_back(static_cast<float>(t) / static_cast<float>(argmax.steps));
            row.columns.push_back(t);
        }
        // Updated on blanks and out-of-range classes too; a blank between two equal classes is
        // what lets a doubled letter appear twice.
        previous = c;
    }
    // The mean covers the kept steps only; with none kept the score is 0 instead of 0/0.
    row.score = kept == 0 ? 0.0f : sum / static_cast<float>(kept);
    return row;
}

std::pair<std::string, float> ctc_decode_next_row(const CtcLabelDecoder& decoder, const CtcArgmax& argmax,
                                                  std::size_t picture) {
    CtcRow row = ctc_decode_row(decoder, argmax, picture);
    return {std::move(row.text), row.score};
}

CtcDecoded ctc_decode_batch(const CtcLabelDecoder& decoder, const CtcArgmax& argmax) {
    auto rows = parallel_map_indexed(argmax.batch,
                                     [&](std::size_t b) { return ctc_decode_next_row(decoder, argmax, b); });
    CtcDecoded decoded;
    for (auto& [text, score] : rows) {
        decoded.texts.push_back(std::move(text));
        decoded.scores.push_back(score);
    }
    return decoded;
}

CtcDecodedWithPositions ctc_decode_batch_with_positions(const CtcLabelDecoder& decoder, const CtcArgmax& argmax) {
    auto rows = parallel_map_indexed(argmax.batch, [&](std::size_t b) { return ctc_decode_row(decoder, argmax, b); });
    CtcDecodedWithPositions decoded;
    for (CtcRow& row : rows) {
        decoded.texts.push_back(std::move(row.text));
        decoded.scores.push_back(row.score);
        decoded.positions.push_back(std::move(row.positions));
        decoded.columns.push_back(std::move(row.columns));
        decoded.sequence_lengths.push_back(row.sequence_length);
    }
    return decoded;
}

}  // namespace ostrel::ocr
