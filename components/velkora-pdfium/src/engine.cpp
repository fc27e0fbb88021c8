/*
 * Finds a PDFium library file and builds the engine around its function table. Candidates are
 * tried in order and the first that binds wins; a missing file is passed over, while one that
 * fails to bind has its reason kept for the final error. The engine's document cache is built on
 * the bound table.
 */
#include "velkora-pdfium/engine.hpp"

#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "velkora-pdfium/library_search.hpp"

#include "binding.hpp"

namespace velkora::pdfium {
namespace fs = std::filesystem;

PdfiumEngine::PdfiumEngine(fs::path library_path, const detail::PdfiumBinding& binding)
    : library_path_(std::move(library_path)), cache_(binding) {}

std::expected<PdfiumEngine, RenderError> load_pdfium_engine(const std::optional<fs::path>& resource_folder) {
    const std::vector<fs::path> candidates = find_pdfium_library(resource_folder);
    return load_pdfium_engine_from(candidates);
}

std::expected<PdfiumEngine, RenderError> load_pdfium_engine_from(std::span<const fs::path> candidates) {
    std::vector<std::string> failures;
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        // The error code overload turns a failed check, such as an unreadable folder, into a skip
        // instead of an exception.
        if (!fs::is_regular_file(candidate, ec)) continue;
        auto binding = detail::bind_pdfium_library(candidate);
        if (binding) return PdfiumEngine(candidate, **binding);
        failures.push_back(fmt::format("{}: {}", candidate.string(), binding.error().detail));
    }

    std::vector<std::string> searched;
    searched.reserve(candidates.size());
    for (const fs::path& candidate : candidates) searched.push_back(candidate.string());
    std::string text = fmt::format("{}", fmt::join(searched, ", "));
    if (!failures.empty()) {
        text += fmt::format("; файл есть, но не привязался: {}", fmt::join(failures, "; "));
    }
    return std::unexpected(RenderError{RenderErrorKind::NotFound, std::move(text)});
}

}  // namespace velkora::pdfium
