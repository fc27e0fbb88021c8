#pragma once
// Stand-in for the file printer of the printing module until it lands.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "velkora/documents/print_pages.hpp"
#include "velkora/errors/app_error.hpp"

namespace velkora::pending {

// Prints every page of the job into a PDF file at `path` without asking. The printing module is
// not linked yet: always fails with PrintingNotConnected.
std::expected<void, AppError> print_to_file(const PrintPages& job,
                                               const std::filesystem::path& path);

}  // namespace velkora::pending
