/*
 * Decodes UTF-8 into code points and counts edits over them with a single-row dynamic-programming
 * table, so a two-byte letter costs one edit, not two.
 */
#include "velkora-test-support/edit_distance.hpp"

#include <algorithm>
#include <vector>

namespace velkora::testing {

std::u32string code_points(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        // The length test comes before the loop reads the following bytes, so a sequence cut off
        // at the end is not read past.
        bool valid = length != 0 && i + length <= utf8.size();
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next >> 6) == 0x2;
            c = (c << 6) | (next & 0x3F);
        }
        out.push_back(valid ? c : U'\uFFFD');
        // A bad lead byte is skipped alone: E2 41 gives U+FFFD, then 'A'.
        i += valid ? length : 1;
    }
    return out;
}

std::size_t edit_distance(std::u32string_view a, std::u32string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the previous row's value at j - 1, which row[j - 1] no longer holds once
        // overwritten.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // In order: delete from `a`, insert from `b`, substitute or match; row[j] still
            // belongs to the previous row here.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1] ? 1 : 0)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::size_t edit_distance(std::string_view utf8_a, std::string_view utf8_b) {
    return edit_distance(code_points(utf8_a), code_points(utf8_b));
}

}  // namespace velkora::testing
