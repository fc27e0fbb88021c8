/*
 * Picks the folder a file dialog starts in, trying the active document's folder, then the
 * documents folder, then none, and finds the path of the active tab that feeds this choice.
 */
#include "velkora-app/window/dialog_folder.hpp"

#include <system_error>

#include "velkora-documents/services.hpp"
#include "velkora-documents/session.hpp"

namespace velkora::window {
namespace {

// The error code overload makes a failed lookup count as "no folder" instead of throwing.
bool is_folder(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace

std::optional<std::filesystem::path> dialog_start_folder(const std::optional<std::filesystem::path>& active_document,
                                                         const std::optional<std::filesystem::path>& documents) {
    if (active_document && is_folder(active_document->parent_path())) return active_document->parent_path();
    if (documents && is_folder(*documents)) return documents;
    return std::nullopt;
}

std::optional<std::filesystem::path> active_document_path(DocumentServices& services) {
    const TabSummaries summaries = tab_summaries(services);
    // With no tabs, index 0 is already past the end, so this guards the unchecked indexing below.
    if (summaries.active >= summaries.tabs.size()) return std::nullopt;
    return summaries.tabs[summaries.active].path;
}

}  // namespace velkora::window
