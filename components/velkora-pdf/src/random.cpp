/*
 * Fills buffers with random bytes from the system's getrandom, in a loop because one call may
 * deliver fewer bytes than asked for.
 */
#include "velkora-pdf/random.hpp"

#include <sys/random.h>

#include <cerrno>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"

namespace velkora::pdf {

std::expected<void, PdfError> fill_random(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            // A signal interrupted the call before it delivered anything, so the same request is
            // simply repeated.
            if (errno == EINTR) continue;
            return std::unexpected(PdfError::edit_failed(fmt::format("нет случайных чисел: OS Error: {}", errno)));
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

std::expected<std::array<std::uint8_t, 16>, PdfError> random_bytes() {
    std::array<std::uint8_t, 16> bytes{};
    VELKORA_TRY_VOID(fill_random(bytes));
    return bytes;
}

}  // namespace velkora::pdf
