#pragma once
// CTC decoding of a recogniser's output: the character table built from the dictionary, the
// arg-max of every time step, and the greedy decoding that drops blanks and repeats, with or
// without the time step of every kept character.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ostrel-ocr-core/utils/ndarray.hpp"

namespace ostrel::ocr {

using CharIndexMap = std::unordered_map<char32_t, std::size_t>;

struct CtcCharset {
    std::vector<char32_t> characters;
    CharIndexMap char_to_index;
};

// The class table: position = model class, the blank first.
struct CtcLabelDecoder {
    std::vector<char32_t> characters;
    CharIndexMap char_to_index;  // a repeated character maps to its last class
    std::size_t blank_index = 0;
};

// Stores or replaces the entry of `character`.
void insert_char_index(CharIndexMap& map, char32_t character, std::size_t index);

// The first character of every non-empty line (the 36 digits and lower-case letters without
// lines), then a space when asked.
CtcCharset ctc_charset_from_dictionary(const std::optional<std::vector<std::string>>& lines, bool append_space);
// Every character of `text` (or of the default list) is one entry.
CtcCharset ctc_charset_from_list(std::optional<std::string_view> text, bool append_space);

// The dictionary's table with U+0000 in front unless `as_is` (then the list's own first entry is
// the blank).
CtcLabelDecoder new_ctc_label_decoder(const std::optional<std::vector<std::string>>& lines, bool append_space,
                                      bool as_is);
CtcLabelDecoder new_ctc_label_decoder_from_list(std::optional<std::string_view> text, bool append_space);

// The best class and its probability of every (picture, time step), picture-major.
struct CtcArgmax {
    std::vector<std::size_t> classes;
    std::vector<float> probabilities;
    std::size_t batch = 0;
    std::size_t steps = 0;
};

// Ties go to the later class. The output view is 3-dimensional (batch, time, classes).
CtcArgmax ctc_argmax(const ArrayView& output);
std::pair<std::size_t, float> ctc_argmax_row(const ArrayView& output, std::size_t flat_index);

struct CtcDecoded {
    std::vector<std::string> texts;
    std::vector<float> scores;
};

struct CtcDecodedWithPositions {
    std::vector<std::string> texts;
    std::vector<float> scores;
    std::vector<std::vector<float>> positions;      // kept time step / T
    std::vector<std::vector<std::size_t>> columns;  // kept time step
    std::vector<std::size_t> sequence_lengths;      // T
};

// One picture's decoding.
struct CtcRow {
    std::string text;
    float score = 0.0f;
    std::vector<float> positions;
    std::vector<std::size_t> columns;
    std::size_t sequence_length = 0;
};

std::pair<std::string, float> ctc_decode_next_row(const CtcLabelDecoder& decoder, const CtcArgmax& argmax,
                                                  std::size_t picture);
CtcRow ctc_decode_row(const CtcLabelDecoder& decoder, const CtcArgmax& argmax, std::size_t picture);

CtcDecoded ctc_decode_batch(const CtcLabelDecoder& decoder, const CtcArgmax& argmax);
CtcDecodedWithPositions ctc_decode_batch_with_positions(const CtcLabelDecoder& decoder, const CtcArgmax& argmax);

}  // namespace ostrel::ocr
