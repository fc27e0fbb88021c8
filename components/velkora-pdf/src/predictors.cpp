/*
 * Restores data whose rows were stored as differences from neighbouring bytes. undo_predictor
 * chooses by number: undo_tiff adds within each row, in place, while undo_png obeys the filter
 * byte at the head of each row and writes a new string without those bytes. Both run from left to
 * right, and the PNG rows from top to bottom, because each byte is rebuilt from neighbours that
 * must already be rebuilt.
 */
#include "predictors.hpp"

#include <cstdlib>
#include <optional>

#include <fmt/format.h>

namespace velkora::pdf::detail {

namespace {

// ceil(a × b × c ÷ 8) in 64 bits; none on overflow.
std::optional<std::uint64_t> bytes_for_bits(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    std::uint64_t bits = 0;
    if (__builtin_mul_overflow(a, b, &bits) || __builtin_mul_overflow(bits, c, &bits)) return std::nullopt;
    // 3 colours × 1 bit × 10 columns is 30 bits, so 3 + 1 = 4 bytes. Adding 7 before dividing
    // could overflow; this form cannot.
    return bits / 8 + (bits % 8 != 0);
}

// Each byte from position `colors` on of every row gets the byte `colors` before it added.
std::expected<std::string, PdfError> undo_tiff(std::string data, const PredictorParams& p) {
    if (p.bits_per_component != 8) {
        return std::unexpected(PdfError::stream_decode(
            fmt::format("TIFF-предиктор с {} бит на компонент не поддерживается", p.bits_per_component)));
    }
    // A row longer than the data (its size overflowing included) leaves one short row.
    std::uint64_t row = 0;
    if (__builtin_mul_overflow(p.colors, p.columns, &row) || row > data.size()) row = data.size();
    // Empty data, or zero colours or columns, gives a row of 0, with which the loop below would
    // never advance.
    if (row == 0) return data;
    for (std::size_t start = 0; start < data.size(); start += row) {
        const std::size_t end = std::min<std::size_t>(start + row, data.size());
        // With 3 colours the row 10 20 30 1 2 3 becomes 10 20 30 11 22 33. The sums wrap modulo
        // 256.
        for (std::size_t i = start + p.colors; i < end; ++i)
            data[i] = static_cast<char>(static_cast<unsigned char>(data[i]) +
                                        static_cast<unsigned char>(data[i - p.colors]));
    }
    return data;
}

// Picks the neighbour closest to left + up - upper_left. For 10, 20 and 12 the estimate is 18, the
// distances are 8, 2 and 6, and up wins. Ties must go to left, then up, or the bytes come out
// different from those encoded.
unsigned paeth(unsigned left, unsigned up, unsigned upper_left) {
    const int p = static_cast<int>(left + up) - static_cast<int>(upper_left);
    const int pa = std::abs(p - static_cast<int>(left));
    const int pb = std::abs(p - static_cast<int>(up));
    const int pc = std::abs(p - static_cast<int>(upper_left));
    if (pa <= pb && pa <= pc) return left;
    if (pb <= pc) return up;
    return upper_left;
}

// Rows of one filter byte and `row` data bytes; each row names its own filter.
std::expected<std::string, PdfError> undo_png(const std::string& data, const PredictorParams& p) {
    const auto pixel = bytes_for_bits(p.colors, p.bits_per_component, 1);
    const auto row_or_none = bytes_for_bits(p.colors, p.bits_per_component, p.columns);
    // Sizes beyond 64 bits cannot be met by any data: too short for one row.
    if (!pixel || !row_or_none || *row_or_none >= data.size()) return std::string{};
    // Zero colours or bits give 0 here; a distance of 0 would make a byte its own left neighbour.
    const std::size_t bpp = std::max<std::size_t>(1, *pixel);
    const std::size_t row = *row_or_none;
    // An incomplete last row is dropped: 10 bytes with rows of 4 give 2 rows and 8 bytes of
    // output.
    const std::size_t rows = data.size() / (row + 1);

    std::string out(rows * row, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    for (std::size_t r = 0; r < rows; ++r) {
        const unsigned char filter = in[r * (row + 1)];
        const unsigned char* src = in + r * (row + 1) + 1;
        unsigned char* cur = dst + r * row;
        // Points to the row above in the output, already restored. The first row has none, and its
        // upper neighbours count as 0.
        const unsigned char* prev = r > 0 ? cur - row : nullptr;
        if (filter > 4) {
            return std::unexpected(PdfError::stream_decode(fmt::format("неизвестный PNG-предиктор {}", filter)));
        }
        for (std::size_t i = 0; i < row; ++i) {
            const unsigned left = i >= bpp ? cur[i - bpp] : 0;
            const unsigned up = prev ? prev[i] : 0;
            const unsigned upper_left = prev && i >= bpp ? prev[i - bpp] : 0;
            unsigned add = 0;
            switch (filter) {
                case 1: add = left; break;
                case 2: add = up; break;
                // The sum is taken in unsigned, not in a byte: 200 and 100 average to 150.
                case 3: add = (left + up) / 2; break;
                case 4: add = paeth(left, up, upper_left); break;
                default: break;
            }
            cur[i] = static_cast<unsigned char>(src[i] + add);
        }
    }
    return out;
}

}  // namespace

std::expected<std::string, PdfError> undo_predictor(std::string data, const PredictorParams& params) {
    if (params.predictor <= 1) return data;
    if (params.predictor == 2) return undo_tiff(std::move(data), params);
    return undo_png(data, params);
}

}  // namespace velkora::pdf::detail
