#include "velkora-work/scanning/scanned_pages.hpp"

#include <filesystem>

#include "velkora-app-base/files.hpp"
#include "velkora-documents/pages/page_files.hpp"
#include "velkora-app-base/text.hpp"

namespace velkora::scanning {

std::expected<imagedoc::PictureDocument, AppError> load_scanned_pages_pdf(const std::vector<std::string>& paths) {
    std::vector<imagedoc::DecodedPicture> pictures;
    for (const std::string& path : paths) {
        auto bytes = read_source_file(path);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        auto decoded = imagedoc::decode_image_file(*bytes, lower_case_extension(std::filesystem::path(path)));
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        for (imagedoc::DecodedPicture& picture : *decoded) pictures.push_back(std::move(picture));
    }
    const std::uint64_t count = pictures.size();
    auto pdf = imagedoc::images_to_pdf(std::move(pictures));
    if (!pdf) return std::unexpected(std::move(pdf.error()));
    return imagedoc::PictureDocument{std::move(*pdf), count};
}

}  // namespace velkora::scanning
