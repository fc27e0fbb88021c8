/*
 * Solves eight linear equations a·x = b by LU decomposition with row exchanges, then forward and
 * backward substitution. Both arguments are copies, so the matrix can be overwritten. A zero pivot
 * column yields no result.
 */
#include "ostrel-ocr-core/utils/linear_solve.hpp"

#include <cmath>
#include <utility>

namespace ostrel::ocr {

std::optional<Vector8> solve_lu8(Matrix8 a, Vector8 b) {
    constexpr std::size_t n = 8;
    std::array<std::size_t, n> order{};
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    // Decomposition in place: L below the diagonal (unit diagonal), U on and above it.
    for (std::size_t k = 0; k < n; ++k) {
        // Taking the largest entry of the column keeps the multipliers within ±1, which limits the
        // growth of rounding errors.
        std::size_t pivot = k;
        for (std::size_t i = k + 1; i < n; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[pivot][k])) pivot = i;
        if (a[pivot][k] == 0.0f) return std::nullopt;
        if (pivot != k) {
            std::swap(a[pivot], a[k]);
            std::swap(order[pivot], order[k]);
        }
        for (std::size_t i = k + 1; i < n; ++i) {
            a[i][k] /= a[k][k];
            for (std::size_t j = k + 1; j < n; ++j) a[i][j] -= a[i][k] * a[k][j];
        }
    }
    Vector8 y{};
    for (std::size_t i = 0; i < n; ++i) {
        // Only the matrix rows were swapped, so order tells which entry of b belongs to row i.
        float sum = b[order[i]];
        for (std::size_t j = 0; j < i; ++j) sum -= a[i][j] * y[j];
        y[i] = sum;
    }
    Vector8 x{};
    for (std::size_t i = n; i-- > 0;) {
        float sum = y[i];
        for (std::size_t j = i + 1; j < n; ++j) sum -= a[i][j] * x[j];
        x[i] = sum / a[i][i];
    }
    return x;
}

}  // namespace ostrel::ocr
