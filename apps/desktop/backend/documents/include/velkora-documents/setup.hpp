#pragma once
// Setting up the document layer's services: their log and their engines. The application's
// start-up gives the engines while they load (velkora-app/engine_loads.hpp); a run of this layer
// alone, as its tests are, loads PDFium and the font set here and now, or has them missing with
// the reason it gives. Recognition belongs to the work layer: this layer only hears why it is
// unavailable.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velkora-pdfium/engine.hpp"
#include "velkora-app-base/awaited.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-app-base/log.hpp"
#include "velkora-documents/fonts.hpp"
#include "velkora-documents/services.hpp"

namespace velkora {

// The engines of the document layer, each with why it is missing (none when it loaded).
struct DocumentEngines {
    PdfiumHandle pdfium;
    Awaited<std::optional<std::string>> pdfium_error;
    AwaitedEngine<FontSet> font_set;
    Awaited<std::optional<std::string>> fonts_error;
    Awaited<std::optional<std::string>> ocr_error;
};

// Gives `services` its log and its engines.
void set_up_documents(DocumentServices& services, LogSinkHandle log, DocumentEngines engines);

// The program's PDFium, from the resource folder (and its other places, pdfium::load_pdfium_engine),
// failing with kind Render.
std::expected<PdfiumEngine, AppError> load_program_pdfium(const std::optional<std::filesystem::path>& resources);

// The program's font set, failing with kind Pdf; `usable` is called once its first usable face is
// read (pdf::load_font_set).
std::expected<std::shared_ptr<const FontSet>, AppError> load_program_fonts(
    const std::optional<std::filesystem::path>& resources, const std::function<void()>& usable);

// What a run of this layer alone asks for: each engine missing with its reason, or, where no
// reason is given, loaded now from `resources` (a failed load is missing with its own text).
struct DocumentEngineChoice {
    std::optional<std::string> pdfium_missing;
    std::optional<std::string> fonts_missing;
    std::string ocr_missing;
};
DocumentEngines document_engines(const DocumentEngineChoice& choice,
                                 const std::optional<std::filesystem::path>& resources);

}  // namespace velkora
