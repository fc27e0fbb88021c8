// Picture files turned into PDF documents of full-page pictures.

#include "velkora-documents/imagedoc/picture_document.hpp"

#include <algorithm>
#include <array>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "velkora-expected/try.hpp"
#include "velkora-image/codecs.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pdf/incremental.hpp"
#include "velkora-pdf/new_file.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/imagedoc/limits.hpp"

namespace velkora::imagedoc {
namespace {

using namespace velkora::image;

// The resolution a page is laid out at: the recorded one when usable, else 300 dpi unless the
// long side would then be longer than A4.
double layout_dpi(const DecodedPicture& picture) {
    if (picture.resolution_known && picture.dpi >= kMinUsableDpi && picture.dpi <= kMaxUsableDpi) return picture.dpi;
    const double long_side = std::max(picture.picture.width, picture.picture.height);
    return std::max(long_side / kA4LongSideInches, kDefaultDpi);
}

}  // namespace

bool is_image_extension(std::string_view extension) {
    constexpr std::array<std::string_view, 6> kExtensions = {"jpeg", "tiff", "jpg", "png", "tif", "bmp"};
    return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

std::expected<std::vector<DecodedPicture>, AppError> decode_image_file(std::string_view bytes,
                                                                       std::string_view extension) {
    if (extension == "tiff" || extension == "tif") {
        // A TIFF whose frames cannot all be read becomes one page: its first frame as the
        // general decoder reads it.
        auto frames = decode_tiff_frames(bytes);
        if (frames && !frames->empty()) return std::move(*frames);
    }
    auto picture = decode_picture(bytes);
    if (!picture)
        return std::unexpected(AppError::of(ErrorKind::PictureUnreadable, picture.error().text)
                                   .with_log_detail(std::move(picture.error().detail)));
    const std::optional<double> dpi = picture_resolution(bytes);
    std::vector<DecodedPicture> pictures;
    pictures.push_back(DecodedPicture{dpi.has_value(), dpi.value_or(0.0), std::move(*picture)});
    return pictures;
}

std::expected<std::string, AppError> images_to_pdf(std::vector<DecodedPicture> pictures) {
    if (pictures.empty()) return std::unexpected(AppError::of(ErrorKind::NoPictures));
    std::vector<pdf::PageSize> sizes;
    sizes.reserve(pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Picture& picture = pictures[i].picture;
        if (picture.width == 0 || picture.height == 0)
            return std::unexpected(AppError::of(ErrorKind::EmptyPicture, i + 1));
        const double dpi = layout_dpi(pictures[i]);
        sizes.push_back({picture.width * kPointsPerInch / dpi, picture.height * kPointsPerInch / dpi});
    }
    // Pages are encoded in parallel; each picture's samples are released as soon as its JPEG
    // exists. The first failing page in page order is reported. Isolated, because a command may
    // encode while it holds a document's lock.
    std::vector<std::expected<pdf::JpegImage, AppError>> jpegs(pictures.size());
    const auto encode_page = [&](std::size_t i) {
        const Picture samples = without_alpha(std::move(pictures[i].picture));
        auto jpeg = encode_jpeg(samples, kPageJpegQuality);
        if (!jpeg) {
            jpegs[i] = std::unexpected(AppError::of(ErrorKind::PictureNotEncoded, jpeg.error().text));
            return;
        }
        jpegs[i] = pdf::JpegImage{std::move(*jpeg), samples.width, samples.height,
                                  samples.layout == PictureLayout::Grey};
    };
    tbb::this_task_arena::isolate([&] { tbb::parallel_for(std::size_t{0}, pictures.size(), encode_page); });
    for (const auto& jpeg : jpegs)
        if (!jpeg) return std::unexpected(jpeg.error());

    auto document = pdf::load_pdf_document(pdf::write_blank_pages_pdf(sizes));
    if (!document) return std::unexpected(from_pdf_error(document.error()));
    for (std::size_t k = 0; k < jpegs.size(); ++k) {
        if (auto placed = pdf::set_page_image(**document, k, *jpegs[k]); !placed)
            return std::unexpected(from_pdf_error(placed.error()));
    }
    auto bytes = pdf::write_incremental_update(**document);
    if (!bytes) return std::unexpected(from_pdf_error(bytes.error()));
    return std::move(*bytes);
}

std::expected<PictureDocument, AppError> image_file_to_pdf(std::string_view bytes, std::string_view extension) {
    VELKORA_TRY(auto pictures, decode_image_file(bytes, extension));
    const std::uint64_t count = pictures.size();
    VELKORA_TRY(auto pdf, images_to_pdf(std::move(pictures)));
    return PictureDocument{std::move(pdf), count};
}

}  // namespace velkora::imagedoc
