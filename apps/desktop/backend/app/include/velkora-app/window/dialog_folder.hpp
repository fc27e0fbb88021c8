#pragma once
// Where the open and save dialogs start: beside the active document, else in the user's
// documents folder.

#include <filesystem>
#include <optional>

namespace velkora {
struct DocumentServices;
}

namespace velkora::window {

// The active document's folder when it exists, else `documents` when it exists; none leaves the
// choice to the dialog.
std::optional<std::filesystem::path> dialog_start_folder(const std::optional<std::filesystem::path>& active_document,
                                                         const std::optional<std::filesystem::path>& documents);

// The file of the active tab; none without a tab. Reads the tab summaries only, so it never waits
// for work on a document.
std::optional<std::filesystem::path> active_document_path(DocumentServices& services);

}  // namespace velkora::window
