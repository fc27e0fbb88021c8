// GIF through giflib and WebP through libwebp: the first frame, as RGB or RGBA.

#include <cstring>

#include <fmt/format.h>
#include <gif_lib.h>
#include <webp/decode.h>

#include "velkora-expected/try.hpp"
#include "velkora-image/codecs.hpp"
#include "velkora-image/limits.hpp"

namespace velkora::image {
namespace {

struct GifSource {
    std::string_view bytes;
    std::size_t position = 0;
};

extern "C" int read_gif(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)),
                                                source->bytes.size() - source->position);
    std::memcpy(out, source->bytes.data() + source->position, n);
    source->position += n;
    return static_cast<int>(n);
}

ImageError gif_error(int code) {
    const char* text = GifErrorString(code);
    return {ImageErrorKind::Damaged, fmt::format("GIF не разбирается: {}", text != nullptr ? text : "ошибка")};
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

// Reads the first image's colour indexes row by row in display order.
std::expected<std::vector<GifByteType>, ImageError> read_gif_indexes(GifFileType* gif) {
    const auto width = static_cast<std::size_t>(gif->Image.Width);
    const auto height = static_cast<std::size_t>(gif->Image.Height);
    std::vector<GifByteType> indexes(width * height);
    auto read_row = [&](std::size_t y) {
        return DGifGetLine(gif, indexes.data() + width * y, static_cast<int>(width)) == GIF_OK;
    };
    if (gif->Image.Interlace) {
        constexpr std::size_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (std::size_t y = kStart[pass]; y < height; y += kStep[pass])
                if (!read_row(y)) return std::unexpected(gif_error(gif->Error));
    } else {
        for (std::size_t y = 0; y < height; ++y)
            if (!read_row(y)) return std::unexpected(gif_error(gif->Error));
    }
    return indexes;
}

}  // namespace

std::expected<Picture, ImageError> decode_gif(std::string_view bytes) {
    GifSource source{bytes};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, read_gif, &error));
    if (!gif) return std::unexpected(gif_error(error));
    if (auto over = over_pixel_budget(gif->SWidth, gif->SHeight, kMaxFramePixels))
        return std::unexpected(std::move(*over));
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    do {
        if (DGifGetRecordType(gif.get(), &type) != GIF_OK) return std::unexpected(gif_error(gif->Error));
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif.get(), &code, &extension) != GIF_OK) return std::unexpected(gif_error(gif->Error));
            while (extension != nullptr) {
                if (DGifGetExtensionNext(gif.get(), &extension) != GIF_OK)
                    return std::unexpected(gif_error(gif->Error));
            }
        }
    } while (type != IMAGE_DESC_RECORD_TYPE && type != TERMINATE_RECORD_TYPE);
    if (type == TERMINATE_RECORD_TYPE)
        return std::unexpected(ImageError{ImageErrorKind::Damaged, "в GIF нет ни одного кадра"});
    if (DGifGetImageDesc(gif.get()) != GIF_OK) return std::unexpected(gif_error(gif->Error));
    if (gif->Image.Width < 0 || gif->Image.Height < 0)
        return std::unexpected(ImageError{ImageErrorKind::Damaged, "размеры кадра GIF неверны"});
    if (auto over = over_pixel_budget(gif->Image.Width, gif->Image.Height, kMaxFramePixels))
        return std::unexpected(std::move(*over));
    const ColorMapObject* map = gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
    if (map == nullptr) return std::unexpected(ImageError{ImageErrorKind::Damaged, "у GIF нет палитры"});
    VELKORA_TRY(auto indexes, read_gif_indexes(gif.get()));
    Picture picture{static_cast<std::uint32_t>(gif->Image.Width),
                    static_cast<std::uint32_t>(gif->Image.Height),
                    PictureLayout::Rgb,
                    {}};
    picture.samples.resize(indexes.size() * 3);
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        const int index = indexes[i];
        const GifColorType colour = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
        picture.samples[3 * i] = colour.Red;
        picture.samples[3 * i + 1] = colour.Green;
        picture.samples[3 * i + 2] = colour.Blue;
    }
    return picture;
}

std::expected<Picture, ImageError> decode_webp(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK)
        return std::unexpected(ImageError{ImageErrorKind::Damaged, "WebP не разбирается"});
    if (features.has_animation)
        return std::unexpected(ImageError{ImageErrorKind::Unsupported, "анимированный WebP не поддерживается"});
    if (features.width <= 0 || features.height <= 0)
        return std::unexpected(ImageError{ImageErrorKind::Damaged, "размеры WebP неверны"});
    if (auto over = over_pixel_budget(features.width, features.height, kMaxFramePixels))
        return std::unexpected(std::move(*over));
    Picture picture{static_cast<std::uint32_t>(features.width),
                    static_cast<std::uint32_t>(features.height),
                    features.has_alpha ? PictureLayout::Rgba : PictureLayout::Rgb,
                    {}};
    const std::size_t stride = std::size_t{picture.width} * channel_count(picture.layout);
    picture.samples.resize(stride * picture.height);
    const std::uint8_t* done = features.has_alpha ? WebPDecodeRGBAInto(data, bytes.size(), picture.samples.data(),
                                                                       picture.samples.size(), static_cast<int>(stride))
                                                  : WebPDecodeRGBInto(data, bytes.size(), picture.samples.data(),
                                                                      picture.samples.size(), static_cast<int>(stride));
    if (done == nullptr) return std::unexpected(ImageError{ImageErrorKind::Damaged, "WebP не разбирается"});
    return picture;
}

}  // namespace velkora::image
