// Stand-in for printing to a file: it fails with its module's "not connected yet" sentence.

#include "velkora/errors/app_error.hpp"
#include "velkora/pending/printing.hpp"

namespace velkora::pending {

std::expected<void, AppError> print_to_file(const PrintPages&, const std::filesystem::path&) {
    return std::unexpected(AppError::of(ErrorKind::PrintingNotConnected));
}

}  // namespace velkora::pending
