/*
 * Draws document pages into PDFium bitmaps and copies the pixels out. The steps build on one
 * another: a page is loaded through the document cache, its picture size is worked out from the
 * wanted width, a white bitmap is made, the page is drawn on it, and an area is read back as a
 * picture. The bitmap may cover only a part of the picture, so drawing takes that part's offset.
 * Progressive drawing also stops when it runs too long or takes too much memory.
 */
#include "page_drawing.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdfium/limits.hpp"

#include "cache_access.hpp"

namespace velkora::pdfium::detail {
namespace {

// With the bytes reversed, a BGRA bitmap holds R, G, B, A in memory, which is the order
// read_bitmap copies.
constexpr int kRenderFlags = abi::FPDF_ANNOT | abi::FPDF_REVERSE_BYTE_ORDER;

// The flags for pixels in `order`: bytes reversed for R, G, B, A, PDFium's own order for B, G, R.
int render_flags(PixelOrder order) { return order == PixelOrder::Rgba ? kRenderFlags : abi::FPDF_ANNOT; }
constexpr unsigned long kOpaqueWhite = 0xFFFFFFFFul;

// Not-a-number becomes 0 and a size past PDFium's range its largest integer.
int to_pixels(double value) {
    // Rounding comes before the tests, so 0.4 gives 0 and 0.5 gives 1. The casts come last because
    // converting a NaN or an out-of-range double to int is undefined.
    value = std::round(value);
    if (std::isnan(value) || value <= 0.0) return 0;
    if (value > kPixelSizeCeiling) return static_cast<int>(kMaxPdfiumInt);
    return static_cast<int>(value);
}

// Draws without form widgets. PDFium first maps the page onto its size truncated to whole points
// and then applies the matrix, so each axis is scaled by scale × size ÷ truncated size to make
// the page fill the picture exactly as the plain render does; the picture's origin is moved to
// (−left, −top) and the drawing clipped to the bitmap.
std::expected<void, RenderError> draw_with_matrix(const PdfiumBinding& pdfium, abi::Bitmap bitmap,
                                                  const LoadedPage& page, const Geometry& size, int left, int top,
                                                  int flags) {
    // For a page 595.28 points wide at scale 2, a is 2 * 595.28 / 595, about 2.00094, and the
    // truncated 595 points then cover 1190.56 pixels, as the real width would.
    const double a = size.scale * page.width / std::floor(page.width);
    const double d = size.scale * page.height / std::floor(page.height);
    const double determinant = a * d;
    if (!std::isfinite(determinant) || determinant == 0.0) {
        return std::unexpected(pdfium_error("страница слишком мала для отрисовки"));
    }
    const abi::Matrix matrix{static_cast<float>(a),   0.0f, 0.0f, static_cast<float>(d), static_cast<float>(-left),
                             static_cast<float>(-top)};
    const abi::RectF clip{0.0f, 0.0f, static_cast<float>(pdfium.FPDFBitmap_GetWidth(bitmap)),
                          static_cast<float>(pdfium.FPDFBitmap_GetHeight(bitmap))};
    pdfium.FPDF_RenderPageBitmapWithMatrix(bitmap, page.page, &matrix, &clip, flags);
    return {};
}

// The memory the process holds, in bytes; 0 when it cannot be read.
std::uint64_t resident_bytes() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return 0;
    const std::string_view fields(text, static_cast<std::size_t>(got));
    const std::size_t space = fields.find(' ');
    if (space == std::string_view::npos) return 0;
    // The second field counts resident memory pages: "5000 1200 300" yields 1200, which at 4096
    // bytes a page is 4915200 bytes. Without a second space the length is huge and substr takes
    // the rest.
    const std::string_view resident = fields.substr(space + 1, fields.find(' ', space + 1) - space - 1);
    std::uint64_t pages = 0;
    std::from_chars(resident.data(), resident.data() + resident.size(), pages);
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The pause of a progressive drawing: asked by PDFium between the page's objects, it answers
// true once the drawing has taken kMaxPageDrawMilliseconds or kMaxPageDrawMemoryGrowth.
class DrawingBudget {
public:
    // memory_looked_ copies started_, which works because started_ is declared first. PDFium gets
    // the address of pause_, whose user points back here, so the object must stay in place; hence
    // no copying.
    DrawingBudget() : started_(Clock::now()), memory_looked_(started_), resident_at_start_(resident_bytes()) {
        pause_.need_to_pause_now = &asked;
        pause_.user = this;
    }
    DrawingBudget(const DrawingBudget&) = delete;
    DrawingBudget& operator=(const DrawingBudget&) = delete;

    abi::Pause* pause() { return &pause_; }
    // What was spent past the budget; none while it holds.
    const std::optional<std::string>& spent() const { return spent_; }

private:
    using Clock = std::chrono::steady_clock;

    static int asked(abi::Pause* self) { return static_cast<DrawingBudget*>(self->user)->look() ? 1 : 0; }

    // Once the budget is spent the answer stays true and the first reason is kept. Time is checked
    // on each call until then, memory at most once per kDrawMemoryLookMilliseconds, since reading
    // it opens a file.
    bool look() {
        if (spent_) return true;
        const Clock::time_point now = Clock::now();
        if (now - started_ > std::chrono::milliseconds(kMaxPageDrawMilliseconds)) {
            spent_ = fmt::format("страница рисуется дольше {} с", kMaxPageDrawMilliseconds / 1000);
        } else if (now - memory_looked_ >= std::chrono::milliseconds(kDrawMemoryLookMilliseconds)) {
            memory_looked_ = now;
            // The figure is for the whole process, so growth caused by other threads during the
            // drawing counts too.
            if (resident_bytes() > resident_at_start_ + kMaxPageDrawMemoryGrowth)
                spent_ = fmt::format("рисованию страницы не хватило {} МБ памяти", kMaxPageDrawMemoryGrowth >> 20);
        }
        return spent_.has_value();
    }

    abi::Pause pause_;
    Clock::time_point started_;
    Clock::time_point memory_looked_;
    std::uint64_t resident_at_start_;
    std::optional<std::string> spent_;
};

}  // namespace

RenderError pdfium_error(std::string detail) { return RenderError{RenderErrorKind::Pdfium, std::move(detail)}; }

RenderError picture_not_created(int width, int height) {
    return pdfium_error(fmt::format("картинка {}×{} не создаётся", width, height));
}

namespace {

// The open document of the source (opening it on a miss), when it has page `page_index`.
std::expected<CacheEntry*, RenderError> document_with_page(PdfiumEngine& engine, const RenderSource& document,
                                                           std::uint64_t page_index) {
    auto& cache = engine.document_cache();
    const PdfiumBinding& pdfium = CacheAccess::binding(cache);
    VELKORA_TRY(const auto loaded, CacheAccess::find_or_open(cache, document));

    const int page_count = pdfium.FPDF_GetPageCount(loaded->document);
    // The index is compared in 64 bits before callers narrow it to int, so a huge one cannot wrap
    // onto a real page. With 3 pages, index 3 is refused and reported as page 4.
    if (page_count < 0 || page_index >= static_cast<std::uint64_t>(page_count)) {
        return std::unexpected(
            pdfium_error(fmt::format("страницы {} нет, в документе {}", page_index + 1, std::max(page_count, 0))));
    }
    return loaded;
}

// The page a render uses, with its document's form handle; a page loaded for the render alone
// goes with it.
LoadedPage loaded_page(PageInUse in_use, const CacheEntry& entry) {
    const KeptPage& page = in_use.page();
    LoadedPage out{page.page.get(), entry.form, page.width, page.height, std::nullopt};
    if (in_use.alone) out.alone = std::move(in_use.alone->page);
    return out;
}

}  // namespace

// The result holds raw handles: a kept page belongs to the cache and alone is empty, so the
// drawing must be done before the next cache call. The page of an anonymous source travels in
// alone.
std::expected<LoadedPage, RenderError> load_page(PdfiumEngine& engine, const RenderSource& document,
                                                 std::uint64_t page_index) {
    VELKORA_TRY(const auto entry, document_with_page(engine, document, page_index));
    VELKORA_TRY(auto in_use,
                CacheAccess::find_or_load_page(engine.document_cache(), *entry, static_cast<int>(page_index)));
    return loaded_page(std::move(in_use), *entry);
}

// The page belongs to the result, but its document and form handle still belong to the cache
// entry, so the result must be gone before that entry is dropped.
std::expected<LoadedPage, RenderError> load_page_alone(PdfiumEngine& engine, const RenderSource& document,
                                                       std::uint64_t page_index) {
    VELKORA_TRY(const auto entry, document_with_page(engine, document, page_index));
    VELKORA_TRY(auto alone,
                CacheAccess::load_page_alone(engine.document_cache(), *entry, static_cast<int>(page_index)));
    return loaded_page(PageInUse{nullptr, std::move(alone)}, *entry);
}

std::expected<Geometry, RenderError> picture_geometry(const LoadedPage& page, std::uint32_t width) {
    // A page of 595 by 842 points at width 1190 gives scale 2 and a picture of 1190 by 1684. A
    // zero wanted width or a zero page width ends in a size of 0, refused below.
    const double scale = std::min(width, kMaxPdfiumInt) / page.width;
    const Geometry size{scale, to_pixels(page.width * scale), to_pixels(page.height * scale)};
    if (size.width == 0 || size.height == 0) {
        return std::unexpected(picture_not_created(size.width, size.height));
    }
    if (std::uint64_t(size.width) * std::uint64_t(size.height) > kMaxPicturePixels) {
        return std::unexpected(pdfium_error("слишком большая картинка"));
    }
    return size;
}

std::expected<BitmapGuard, RenderError> white_bitmap(const PdfiumBinding& pdfium, int width, int height) {
    BitmapGuard bitmap(pdfium, pdfium.FPDFBitmap_CreateEx(width, height, abi::FPDFBitmap_BGRA, nullptr, 0));
    if (!bitmap.get()) return std::unexpected(picture_not_created(width, height));
    pdfium.FPDFBitmap_FillRect(bitmap.get(), 0, 0, width, height, kOpaqueWhite);
    return bitmap;
}

std::expected<void, RenderError> draw_page(const PdfiumBinding& pdfium, abi::Bitmap bitmap, const LoadedPage& page,
                                           const Geometry& size, int left, int top, bool draw_forms, PixelOrder order) {
    const int flags = render_flags(order);
    if (!draw_forms) return draw_with_matrix(pdfium, bitmap, page, size, left, top, flags);
    DrawingBudget budget;
    // The negative offsets bring the part at (left, top) to the bitmap's corner: with left 256,
    // picture column 256 lands in bitmap column 0. The size passed is that of the whole picture,
    // which keeps the scale.
    int state = pdfium.FPDF_RenderPageBitmap_Start(bitmap, page.page, -left, -top, size.width, size.height, 0, flags,
                                                   budget.pause());
    // The drawing pauses only once the budget is spent.
    while (state == abi::FPDF_RENDER_TOBECONTINUED && !budget.spent())
        state = pdfium.FPDF_RenderPage_Continue(page.page, budget.pause());
    // Runs on every outcome, before any return: it frees the progressive state PDFium holds for
    // the page, and a kept page may be drawn again.
    pdfium.FPDF_RenderPage_Close(page.page);
    // Tested before the state, because a drawing stopped by the budget is still unfinished and
    // would otherwise get the general message.
    if (budget.spent()) return std::unexpected(pdfium_error(*budget.spent()));
    if (state != abi::FPDF_RENDER_DONE) return std::unexpected(pdfium_error("страница не нарисована"));
    if (page.form) {
        pdfium.FPDF_FFLDraw(page.form, bitmap, page.page, -left, -top, size.width, size.height, 0, flags);
    }
    return {};
}

// Draws into the caller's own memory: the bitmap only borrows the pixels, so they must outlive the
// returned guard, and the white fill overwrites what they held.
std::expected<BitmapGuard, RenderError> white_bitmap_over(const PdfiumBinding& pdfium, const BgrxPixels& pixels) {
    constexpr std::uint32_t widest = kMaxPdfiumInt;
    // The limits keep the int casts below exact. A row needs four bytes a pixel, so width 100
    // needs a stride of at least 400.
    if (pixels.first == nullptr || pixels.width > widest || pixels.height > widest || pixels.stride > widest ||
        pixels.stride < std::size_t{pixels.width} * 4)
        return std::unexpected(pdfium_error("PDFium не может рисовать в эти точки"));
    const int width = static_cast<int>(pixels.width), height = static_cast<int>(pixels.height);
    BitmapGuard bitmap(pdfium, pdfium.FPDFBitmap_CreateEx(width, height, abi::FPDFBitmap_BGRx, pixels.first,
                                                          static_cast<int>(pixels.stride)));
    if (!bitmap.get()) return std::unexpected(picture_not_created(width, height));
    pdfium.FPDFBitmap_FillRect(bitmap.get(), 0, 0, width, height, kOpaqueWhite);
    return bitmap;
}

std::expected<image::Picture, RenderError> read_bitmap(const PdfiumBinding& pdfium, abi::Bitmap bitmap, int width,
                                                       int height, image::PictureLayout layout,
                                                       const BitmapArea& area) {
    const int stride = pdfium.FPDFBitmap_GetStride(bitmap);
    const auto* buffer = static_cast<const std::uint8_t*>(pdfium.FPDFBitmap_GetBuffer(bitmap));
    // The offsets below rest on this: four bytes a pixel and a stride no shorter than a row. The
    // area itself is not compared with the bitmap, so the caller must pass one that lies inside
    // it.
    if (pdfium.FPDFBitmap_GetWidth(bitmap) != width || pdfium.FPDFBitmap_GetHeight(bitmap) != height ||
        pdfium.FPDFBitmap_GetFormat(bitmap) != abi::FPDFBitmap_BGRA || !buffer || stride < width * 4) {
        return std::unexpected(pdfium_error("PDFium вернул картинку не того вида"));
    }
    const bool alpha = layout == image::PictureLayout::Rgba;
    image::Picture pixels{static_cast<std::uint32_t>(area.width),
                          static_cast<std::uint32_t>(area.height),
                          alpha ? image::PictureLayout::Rgba : image::PictureLayout::Rgb,
                          {}};
    const std::size_t row_pixels = pixels.width;
    pixels.samples.resize(row_pixels * pixels.height * image::channel_count(pixels.layout));
    std::uint8_t* out = pixels.samples.data();
    // Rows step by the stride, which may include padding: with stride 400, top 2 and left 10,
    // reading starts at 2 * 400 + 10 * 4 = 840.
    const std::uint8_t* first = buffer + static_cast<std::size_t>(area.top) * static_cast<std::size_t>(stride) +
                                static_cast<std::size_t>(area.left) * 4;
    for (std::size_t y = 0; y < pixels.height; ++y) {
        const std::uint8_t* row = first + y * static_cast<std::size_t>(stride);
        if (alpha) {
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

}  // namespace velkora::pdfium::detail
