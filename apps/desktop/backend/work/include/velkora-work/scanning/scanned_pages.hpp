#pragma once
// Scanned page files as one PDF held in memory: one full-page picture per page, in the order
// of the list (every frame of a TIFF file).

#include <expected>
#include <string>
#include <vector>

#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/imagedoc/picture_document.hpp"

namespace velkora::scanning {

// Each page file is read as a source (read_source_file): a regular file within the size limit,
// never a device, a pipe or a file of the system. Errors: those of read_source_file
// (SourceUnreadable "Не прочитать «{}»: {}" for a missing file), the picture decoder's
// PictureUnreadable, and those of images_to_pdf (NoPictures for no page).
std::expected<imagedoc::PictureDocument, AppError> load_scanned_pages_pdf(const std::vector<std::string>& paths);

}  // namespace velkora::scanning
