#pragma once
// Stand-in for the PDFium binding (components/velkora-pdfium) until it is linked.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velkora::pending {

struct PdfiumEngine {
    std::filesystem::path library_path;
};

inline constexpr std::string_view kPdfiumNotConnectedText =
    "модуль отрисовки PDFium ещё не подключён к программе";

// Always fails with kPdfiumNotConnectedText.
std::expected<PdfiumEngine, std::string> load_pdfium_engine(
    const std::optional<std::filesystem::path>& resource_folder);

}  // namespace velkora::pending

namespace velkora {
using PdfiumEngine = pending::PdfiumEngine;
}
