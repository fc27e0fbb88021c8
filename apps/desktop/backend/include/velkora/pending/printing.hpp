#pragma once
// Stand-in for the file printer of the printing module until it lands.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velkora {
struct AppState;
}

namespace velkora::pending {

// The print job of the active document.
struct PrintPages {
    std::string document_name;
    std::uint64_t page_count = 0;
};

// The active document's print job, or "Файл не открыт" when no document is open. Takes the
// documents lock.
std::expected<PrintPages, std::string> prepare_print_pages(AppState& state);

inline constexpr std::string_view kNoFilePrinterText = "нет принтера «Microsoft Print to PDF»";

// Prints every page of the job into a PDF file at `path` without asking. There is no file
// printer yet: always fails with kNoFilePrinterText.
std::expected<void, std::string> print_to_file(const PrintPages& job,
                                               const std::filesystem::path& path);

}  // namespace velkora::pending
