#pragma once
// Stand-in for the open documents (tabs) until the documents module lands. It holds only what
// the shell's commands read: the path, the page count and the two facts behind "unsaved".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velkora {
struct AppState;
}

namespace velkora::pending {

struct OpenDocument {
    std::uint64_t id = 0;
    std::filesystem::path path;
    std::size_t page_count = 0;
    // Stands for "the parsed PDF's changed-object table is not empty".
    bool has_changed_objects = false;
    // Set by setting or removing the opening password until the next save.
    bool protection_changed = false;
};

struct OpenDocuments {
    std::vector<OpenDocument> documents;  // the tabs, in tab order
    std::vector<OpenDocument> hidden;     // closed tabs a comparison still uses
    std::size_t active = 0;               // meaningful only while `documents` is not empty
};

// The unsaved-changes rule: changed objects, a file that is not a PDF, or a pending change of
// the opening password.
bool is_document_modified(const OpenDocument& document);

// The print job of the active document.
struct PrintPages {
    std::string document_name;
    std::size_t page_count = 0;
};

inline constexpr std::string_view kNoDocumentText = "Файл не открыт";

// The active document's print job, or kNoDocumentText when no document is open. Takes the
// documents lock.
std::expected<PrintPages, std::string> prepare_print_pages(AppState& state);

// The PNG picture that a page-picture request asks for. Until the documents and their rendering
// are linked, every request fails with kPagePicturesPendingText.
std::expected<std::string, std::string> page_image_png(AppState& state, std::string_view path);
inline constexpr std::string_view kPagePicturesPendingText =
    "Картинки страниц пока не поддерживаются";

}  // namespace velkora::pending

namespace velkora {
using OpenDocument = pending::OpenDocument;
using OpenDocuments = pending::OpenDocuments;
}  // namespace velkora
