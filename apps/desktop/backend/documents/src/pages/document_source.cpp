// Files that are inserted or merged, as PDF bytes.

#include <cerrno>

#include "velkora-expected/try.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-documents/imagedoc/picture_document.hpp"
#include "velkora-documents/pages/page_files.hpp"

namespace velkora {

std::expected<std::string, AppError> read_source_file(const std::string& path) {
    auto bytes = read_document_file(std::filesystem::path(path));
    // A missing source is named with its path; the other failures keep their own text.
    if (!bytes && bytes.error().kind() == ErrorKind::FileNotFound)
        return std::unexpected(AppError::of(ErrorKind::SourceUnreadable, path, system_error_text(ENOENT)));
    return bytes;
}

std::expected<SourcePdf, AppError> read_document_source(const std::string& path) {
    VELKORA_TRY(auto bytes, read_source_file(path));
    const std::string extension = lower_case_extension(path);
    if (!imagedoc::is_image_extension(extension)) return SourcePdf{std::move(bytes), false};
    VELKORA_TRY(auto converted, imagedoc::image_file_to_pdf(bytes, extension));
    return SourcePdf{std::move(converted.pdf), true};
}

std::string source_name(const std::filesystem::path& path) {
    const std::string name = file_name_text(path);
    if (name.empty() || name == "." || name == "..") return path_text(path);
    return name;
}

}  // namespace velkora
