#include "velkora-pdfium/render.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "cache_access.hpp"
#include "velkora-image/png_encoder.hpp"
#include "velkora-pdfium/limits.hpp"

namespace velkora::pdfium {
namespace {

using detail::CacheAccess;
using detail::PdfiumBinding;

constexpr int kRenderFlags = abi::FPDF_ANNOT | abi::FPDF_REVERSE_BYTE_ORDER;
constexpr unsigned long kOpaqueWhite = 0xFFFFFFFFul;

RenderError pdfium_error(std::string detail) {
    return RenderError{RenderErrorKind::Pdfium, std::move(detail)};
}

// A packed 8-bit picture with 3 (RGB) or 4 (RGBA) bytes per pixel.
struct Pixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bytes;
};

// Points to pixels, and the picture's size in pixels.
struct Geometry {
    double scale;
    int width;
    int height;
};

// The page at `width` pixels: the height follows the aspect ratio, rounded. Not-a-number becomes
// 0 and a size past PDFium's range its largest integer.
Geometry page_geometry(double page_width, double page_height, std::uint32_t width) {
    const double scale = std::min(width, kMaxPdfiumInt) / page_width;
    const auto to_pixels = [](double value) {
        value = std::round(value);
        if (std::isnan(value) || value <= 0.0) return 0;
        if (value > kPixelSizeCeiling) return static_cast<int>(kMaxPdfiumInt);
        return static_cast<int>(value);
    };
    return {scale, to_pixels(page_width * scale), to_pixels(page_height * scale)};
}

// Releases a PDFium page or bitmap on every path, through the binding's function `Release`.
template <typename Handle, auto Release>
class Released {
public:
    Released(const PdfiumBinding& pdfium, Handle handle) : pdfium_(pdfium), handle_(handle) {}
    ~Released() {
        if (handle_) (pdfium_.*Release)(handle_);
    }
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    Handle get() const { return handle_; }

private:
    const PdfiumBinding& pdfium_;
    Handle handle_;
};

using PageGuard = Released<abi::Page, &PdfiumBinding::FPDF_ClosePage>;
using BitmapGuard = Released<abi::Bitmap, &PdfiumBinding::FPDFBitmap_Destroy>;

// Draws without form widgets. PDFium first maps the page onto its size truncated to whole points
// and then applies the matrix, so each axis is scaled by scale × size ÷ truncated size to make
// the page fill the bitmap exactly as the plain render does.
std::expected<void, RenderError> draw_with_matrix(const PdfiumBinding& pdfium, abi::Bitmap bitmap,
                                                  abi::Page page, double page_width,
                                                  double page_height, const Geometry& size) {
    const double a = size.scale * page_width / std::floor(page_width);
    const double d = size.scale * page_height / std::floor(page_height);
    const double determinant = a * d;
    if (!std::isfinite(determinant) || determinant == 0.0) {
        return std::unexpected(pdfium_error("страница слишком мала для отрисовки"));
    }
    const abi::Matrix matrix{static_cast<float>(a), 0.0f, 0.0f, static_cast<float>(d), 0.0f, 0.0f};
    const abi::RectF clip{0.0f, 0.0f, static_cast<float>(size.width),
                          static_cast<float>(size.height)};
    pdfium.FPDF_RenderPageBitmapWithMatrix(bitmap, page, &matrix, &clip, kRenderFlags);
    return {};
}

// Copies the drawn rows into a packed picture, keeping or dropping the alpha byte.
std::expected<Pixels, RenderError> read_bitmap(const PdfiumBinding& pdfium, abi::Bitmap bitmap,
                                               const Geometry& size, std::size_t channels) {
    const int width = pdfium.FPDFBitmap_GetWidth(bitmap);
    const int height = pdfium.FPDFBitmap_GetHeight(bitmap);
    const int stride = pdfium.FPDFBitmap_GetStride(bitmap);
    const auto* buffer = static_cast<const std::uint8_t*>(pdfium.FPDFBitmap_GetBuffer(bitmap));
    if (width != size.width || height != size.height ||
        pdfium.FPDFBitmap_GetFormat(bitmap) != abi::FPDFBitmap_BGRA || !buffer ||
        stride < width * 4) {
        return std::unexpected(pdfium_error("PDFium вернул картинку не того вида"));
    }
    Pixels pixels;
    pixels.width = static_cast<std::uint32_t>(width);
    pixels.height = static_cast<std::uint32_t>(height);
    const std::size_t row_pixels = pixels.width;
    pixels.bytes.resize(row_pixels * pixels.height * channels);
    std::uint8_t* out = pixels.bytes.data();
    for (std::size_t y = 0; y < pixels.height; ++y) {
        const std::uint8_t* row = buffer + y * static_cast<std::size_t>(stride);
        if (channels == 4) {
            std::memcpy(out, row, row_pixels * 4);
            out += row_pixels * 4;
            continue;
        }
        for (std::size_t x = 0; x < row_pixels; ++x, row += 4, out += 3) {
            out[0] = row[0];
            out[1] = row[1];
            out[2] = row[2];
        }
    }
    return pixels;
}

// Looks the document up, draws one page on white and reads it back with `channels` bytes a pixel.
std::expected<Pixels, RenderError> render_pixels(PdfiumEngine& engine,
                                                 const RenderSource& document,
                                                 std::uint64_t page_index, std::uint32_t width,
                                                 bool draw_forms, std::size_t channels) {
    auto& cache = engine.document_cache();
    const PdfiumBinding& pdfium = CacheAccess::binding(cache);
    const auto loaded = CacheAccess::find_or_open(cache, document);
    if (!loaded) return std::unexpected(loaded.error());

    const int page_count = pdfium.FPDF_GetPageCount(loaded->document);
    if (page_count < 0 || page_index >= static_cast<std::uint64_t>(page_count)) {
        return std::unexpected(pdfium_error(fmt::format("страницы {} нет, в документе {}",
                                                        page_index + 1, std::max(page_count, 0))));
    }
    const int index = static_cast<int>(page_index);
    const PageGuard page(pdfium, pdfium.FPDF_LoadPage(loaded->document, index));
    if (!page.get()) {
        return std::unexpected(pdfium_error(fmt::format("страница {} не загружается", index + 1)));
    }

    const double page_width = pdfium.FPDF_GetPageWidthF(page.get());
    const double page_height = pdfium.FPDF_GetPageHeightF(page.get());
    const Geometry size = page_geometry(page_width, page_height, width);
    if (size.width == 0 || size.height == 0) {
        return std::unexpected(
            pdfium_error(fmt::format("картинка {}×{} не создаётся", size.width, size.height)));
    }
    if (std::uint64_t(size.width) * std::uint64_t(size.height) > kMaxPicturePixels) {
        return std::unexpected(pdfium_error("слишком большая картинка"));
    }

    const BitmapGuard bitmap(pdfium, pdfium.FPDFBitmap_CreateEx(size.width, size.height,
                                                                abi::FPDFBitmap_BGRA, nullptr, 0));
    if (!bitmap.get()) {
        return std::unexpected(
            pdfium_error(fmt::format("картинка {}×{} не создаётся", size.width, size.height)));
    }
    pdfium.FPDFBitmap_FillRect(bitmap.get(), 0, 0, size.width, size.height, kOpaqueWhite);

    if (draw_forms) {
        pdfium.FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, size.width, size.height, 0,
                                     kRenderFlags);
        if (loaded->form) {
            pdfium.FPDF_FFLDraw(loaded->form, bitmap.get(), page.get(), 0, 0, size.width,
                                size.height, 0, kRenderFlags);
        }
    } else if (auto drawn = draw_with_matrix(pdfium, bitmap.get(), page.get(), page_width,
                                             page_height, size);
               !drawn) {
        return std::unexpected(drawn.error());
    }
    return read_bitmap(pdfium, bitmap.get(), size, channels);
}

// Runs a render, turning a failed allocation of ours into an error value.
template <typename Render>
auto guarded(Render&& render) -> decltype(render()) {
    try {
        return render();
    } catch (const std::bad_alloc&) {
        return std::unexpected(pdfium_error("не хватает памяти для картинки"));
    }
}

std::expected<std::vector<std::uint8_t>, RenderError> encode(std::span<const std::uint8_t> pixels,
                                                             std::uint32_t width,
                                                             std::uint32_t height,
                                                             image::PngChannels channels,
                                                             image::PngRowFilter filter) {
    auto png = image::encode_png(pixels, width, height, channels, filter);
    if (!png) return std::unexpected(RenderError{RenderErrorKind::Png, std::move(png.error())});
    return std::move(*png);
}

}  // namespace

std::expected<image::Picture, RenderError> render_page_image(PdfiumEngine& engine,
                                                             const RenderSource& document,
                                                             std::uint64_t page_index,
                                                             std::uint32_t width, bool draw_forms) {
    return guarded([&]() -> std::expected<image::Picture, RenderError> {
        auto pixels = render_pixels(engine, document, page_index, width, draw_forms, 3);
        if (!pixels) return std::unexpected(pixels.error());
        return image::Picture{pixels->width, pixels->height, image::PictureLayout::Rgb, std::move(pixels->bytes)};
    });
}

std::expected<std::vector<std::uint8_t>, RenderError> render_page_png_cached(
    PdfiumEngine& engine, const RenderSource& document, std::uint64_t page_index,
    std::uint16_t width) {
    return guarded([&]() -> std::expected<std::vector<std::uint8_t>, RenderError> {
        auto pixels = render_pixels(engine, document, page_index, width, true, 4);
        if (!pixels) return std::unexpected(pixels.error());
        return encode(pixels->bytes, pixels->width, pixels->height, image::PngChannels::Rgba,
                      image::PngRowFilter::Adaptive);
    });
}

std::expected<std::vector<std::uint8_t>, RenderError> render_page_png(
    PdfiumLock& pdfium, std::string_view load_failure, const RenderSource& document,
    std::uint64_t page_index, std::uint32_t width) {
    std::expected<image::Picture, RenderError> image;
    {
        const auto guard = pdfium.lock();
        if (!guard.engine()) {
            return std::unexpected(
                RenderError{RenderErrorKind::Unavailable, std::string(load_failure)});
        }
        image = render_page_image(*guard.engine(), document, page_index, width, true);
    }
    if (!image) {
        return std::unexpected(RenderError{RenderErrorKind::NotRendered, image.error().message()});
    }
    return encode(image->samples, image->width, image->height, image::PngChannels::Rgb,
                  image::PngRowFilter::Sub);
}

std::expected<std::vector<std::uint8_t>, RenderError> render_page_thumbnail(
    PdfiumLock& pdfium, std::string_view load_failure, const RenderSource& document,
    std::uint64_t page_index) {
    return render_page_png(pdfium, load_failure, document, page_index, THUMBNAIL_WIDTH);
}

}  // namespace velkora::pdfium
