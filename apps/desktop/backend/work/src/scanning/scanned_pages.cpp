/*
 * Turns a list of picture files into one PDF, decoding them in the given order and passing the
 * gathered pictures to imagedoc::images_to_pdf together.
 */
#include "velkora-work/scanning/scanned_pages.hpp"

#include <filesystem>

#include "velkora-expected/try.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-documents/pages/page_files.hpp"

namespace velkora::scanning {

std::expected<imagedoc::PictureDocument, AppError> load_scanned_pages_pdf(const std::vector<std::string>& paths) {
    std::vector<imagedoc::DecodedPicture> pictures;
    for (const std::string& path : paths) {
        VELKORA_TRY(auto bytes, read_source_file(path));
        VELKORA_TRY(auto decoded,
                    imagedoc::decode_image_file(bytes, lower_case_extension(std::filesystem::path(path))));
        for (imagedoc::DecodedPicture& picture : decoded) pictures.push_back(std::move(picture));
    }
    // The count is taken before the vector is moved into images_to_pdf, and it counts pictures,
    // not paths, because decoding one file can yield several.
    const std::uint64_t count = pictures.size();
    VELKORA_TRY(auto pdf, imagedoc::images_to_pdf(std::move(pictures)));
    return imagedoc::PictureDocument{std::move(pdf), count};
}

}  // namespace velkora::scanning
