// Stand-in engine loaders: every one fails with its module's "not connected yet" sentence.

#include "velkora/errors/app_error.hpp"
#include "velkora/pending/ocr.hpp"
#include "velkora/pending/printing.hpp"

namespace velkora::pending {
namespace fs = std::filesystem;

// The folder passed in is not looked at, so even a folder that holds models gives this error.
std::expected<OcrModelPaths, std::string> find_ocr_model_dir(const std::optional<fs::path>&) {
    return std::unexpected(std::string(error_template(ErrorKind::RecognitionNotConnected)));
}

// Fails with the same text as the model search, so a caller reports one reason whichever step it
// reaches.
std::expected<std::shared_ptr<const OcrEngine>, std::string> build_ocr_engine(
    const OcrModelPaths&) {
    return std::unexpected(std::string(error_template(ErrorKind::RecognitionNotConnected)));
}

// Layout has an error kind of its own, apart from recognition.
std::expected<std::shared_ptr<const LayoutEngine>, std::string> build_layout_engine(
    const fs::path&) {
    return std::unexpected(std::string(error_template(ErrorKind::LayoutNotConnected)));
}

// Fails with a typed error rather than plain text, and creates no file at the path.
std::expected<void, AppError> print_to_file(const PrintPages&, const fs::path&) {
    return std::unexpected(AppError::of(ErrorKind::PrintingNotConnected));
}

}  // namespace velkora::pending
