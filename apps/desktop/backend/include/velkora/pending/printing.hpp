#pragma once
// Stand-in for the file printer of the printing module until it lands.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "velkora/documents/print_pages.hpp"

namespace velkora::pending {

inline constexpr std::string_view kNoFilePrinterText = "нет принтера «Microsoft Print to PDF»";

// Prints every page of the job into a PDF file at `path` without asking. There is no file
// printer yet: always fails with kNoFilePrinterText.
std::expected<void, std::string> print_to_file(const PrintPages& job,
                                               const std::filesystem::path& path);

}  // namespace velkora::pending
