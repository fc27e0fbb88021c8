/*
 * Loads the PDF renderer and the fonts and moves the outcome into the shared services. A component
 * that is declared missing or fails to load becomes an error text beside an absent engine, so
 * setup itself still completes. The loaders translate component errors into application errors,
 * document_engines collects engines and texts, and set_up_documents takes them over.
 */
#include "velkora-documents/setup.hpp"

#include <utility>

#include "velkora-pdf/font_set.hpp"
#include "velkora-documents/component_errors.hpp"

namespace velkora {

void set_up_documents(DocumentServices& services, LogSinkHandle log, DocumentEngines engines) {
    services.log_sink = std::move(log);
    services.pdfium_engine = std::move(engines.pdfium);
    services.pdfium_error = std::move(engines.pdfium_error);
    services.font_set = std::move(engines.font_set);
    services.fonts_error = std::move(engines.fonts_error);
    services.ocr_error = std::move(engines.ocr_error);
}

std::expected<PdfiumEngine, AppError> load_program_pdfium(const std::optional<std::filesystem::path>& resources) {
    auto engine = pdfium::load_pdfium_engine(resources);
    if (!engine) return std::unexpected(from_render_error(engine.error()));
    return std::move(*engine);
}

std::expected<std::shared_ptr<const FontSet>, AppError> load_program_fonts(
    const std::optional<std::filesystem::path>& resources, const std::function<void()>& usable) {
    auto set = pdf::load_font_set(resources, usable);
    if (!set) return std::unexpected(from_pdf_error(set.error()));
    // Shared as const, so its holders use one font set that they can't change through this
    // pointer.
    return std::make_shared<const FontSet>(std::move(*set));
}

DocumentEngines document_engines(const DocumentEngineChoice& choice,
                                 const std::optional<std::filesystem::path>& resources) {
    DocumentEngines engines;
    engines.ocr_error = std::optional<std::string>(choice.ocr_missing);
    std::optional<PdfiumEngine> pdfium;
    // A stated reason for absence skips loading altogether and becomes the error text.
    if (choice.pdfium_missing) {
        engines.pdfium_error = choice.pdfium_missing;
    } else if (auto loaded = load_program_pdfium(resources)) {
        pdfium = std::move(*loaded);
        // An empty text records that loading succeeded.
        engines.pdfium_error = std::optional<std::string>();
    } else {
        engines.pdfium_error = std::optional<std::string>(std::move(loaded.error()).take_text());
    }
    // The lock object is created even when no engine loaded; its pointer is non-null and the
    // missing engine shows as an empty optional inside.
    engines.pdfium = std::make_shared<pdfium::PdfiumLock>(std::move(pdfium));
    if (choice.fonts_missing) {
        engines.fonts_error = choice.fonts_missing;
    } else if (auto loaded = load_program_fonts(resources, [] {})) {
        // On the other two branches `font_set` keeps its initial value and just the error text is
        // set.
        engines.font_set = std::move(*loaded);
        engines.fonts_error = std::optional<std::string>();
    } else {
        engines.fonts_error = std::optional<std::string>(std::move(loaded.error()).take_text());
    }
    return engines;
}

}  // namespace velkora
