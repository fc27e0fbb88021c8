#pragma once
// Opening files into tabs.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkora-json/json_text.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/open_document.hpp"

namespace velkora {

class Shell;
struct DocumentServices;

// A classification given by callers that know their pages are scans: the kind, and the page list
// that becomes both the pages to recognise and the whole-page scans.
struct KnownClassification {
    std::string kind;
    std::vector<std::uint64_t> pages;
};

// A new document from PDF bytes: parses them (no password; the parse shares the one buffer of
// them that the document keeps), classifies the pages unless `known` is given, logs
// "открыт «…»: …", takes the next id and starts the document's recognition. `path` is the path
// shown for the document. Error: "Не удалось открыть «{}»: {}" with the file name (the whole
// path when it has none) and the PDF error's text. Takes no lock of the open documents.
std::expected<OpenDocument, AppError> build_open_document(Shell& shell, DocumentServices& services,
                                                          std::filesystem::path path, std::string bytes,
                                                          std::optional<KnownClassification> known = std::nullopt);

// Opens the file at `path` as a new active tab and answers its view. A picture file becomes a
// PDF of full-page pictures; an encrypted PDF is opened with `password` and kept decrypted.
// Errors: "Файл не найден: {}", "Не удалось прочитать файл: {}", "PASSWORD_REQUIRED",
// "WRONG_PASSWORD", "Не удалось открыть «{}»: {}", a picture conversion text, a PDF error text,
// a view text. A failure leaves the tabs as they were. Reads and parses without any lock; takes
// the documents lock only to append.
std::expected<Json, AppError> open_document_file(Shell& shell, DocumentServices& services, const std::string& path,
                                                 const std::optional<std::string>& password);

inline constexpr std::string_view kProductTitle = "Велкора";

}  // namespace velkora
