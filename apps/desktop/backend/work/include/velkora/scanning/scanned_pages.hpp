#pragma once
// Scanned page files as one PDF held in memory: one full-page picture per page, in the order
// of the list (every frame of a TIFF file).

#include <expected>
#include <string>
#include <vector>

#include "velkora/errors/app_error.hpp"
#include "velkora/imagedoc/picture_document.hpp"

namespace velkora::scanning {

// Errors: SourceUnreadable ("Не прочитать «{}»: {}") for a file that cannot be read, the
// picture decoder's PictureUnreadable, and those of images_to_pdf (NoPictures for no page).
std::expected<imagedoc::PictureDocument, AppError> load_scanned_pages_pdf(const std::vector<std::string>& paths);

}  // namespace velkora::scanning
