/*
 * Lets libtiff read a TIFF from a block of bytes in memory through callbacks. open loads the
 * library, puts a Source on the heap and gives its address to libtiff both as the stream handle
 * and as the user data of the message handlers. The read and seek callbacks move the position in
 * that Source, and the error handler leaves its latest text there for error_text. The bytes are
 * only viewed, so the caller must keep them alive as long as the TiffFile.
 */
#include "tiff_file.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "velkora-image/limits.hpp"

namespace velkora::image {

struct TiffFile::Source {
    std::string_view bytes;
    std::uint64_t position = 0;
    std::string last_error;
};

namespace {

using Source = TiffFile::Source;

Source& source_of(thandle_t handle) { return *static_cast<Source*>(handle); }

extern "C" tmsize_t tiff_read_proc(thandle_t handle, void* out, tmsize_t size) {
    Source& s = source_of(handle);
    // At or past the end nothing is read, and near the end the read is cut short: with 10 bytes
    // and position 8, a request for 4 copies and returns 2.
    if (size <= 0 || s.position >= s.bytes.size()) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), s.bytes.size() - s.position);
    std::memcpy(out, s.bytes.data() + s.position, n);
    s.position += n;
    return static_cast<tmsize_t>(n);
}

extern "C" tmsize_t tiff_write_proc(thandle_t, void*, tmsize_t) { return 0; }

extern "C" toff_t tiff_seek_proc(thandle_t handle, toff_t offset, int whence) {
    Source& s = source_of(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = s.position;
    if (whence == SEEK_END) base = s.bytes.size();
    // The position may land beyond the end, where the read callback returns 0. A backward step
    // arrives as a huge unsigned offset and works by wraparound: 100 plus the unsigned form of -20
    // gives 80.
    s.position = base + offset;
    return s.position;
}

extern "C" int tiff_close_proc(thandle_t) { return 0; }
extern "C" toff_t tiff_size_proc(thandle_t handle) { return source_of(handle).bytes.size(); }
extern "C" int tiff_map_proc(thandle_t, void**, toff_t*) { return 0; }
extern "C" void tiff_unmap_proc(thandle_t, void*, toff_t) {}

// Each message replaces the one before, and text over 511 bytes is cut. Returning 1 marks the
// message as handled, so libtiff does not pass it on to its global handler.
extern "C" int tiff_keep_error(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto& source = *static_cast<Source*>(user_data);
    source.last_error = module != nullptr && *module != '\0' ? fmt::format("{}: {}", module, text) : std::string(text);
    return 1;
}

extern "C" int tiff_ignore_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

std::expected<TiffFile, ImageError> TiffFile::open(std::string_view bytes) {
    const auto& loaded = dynlib::tiff_library();
    if (!loaded)
        return std::unexpected(ImageError{ImageErrorKind::LibraryMissing,
                                          fmt::format("TIFF не разбирается: {}", dynlib::describe(loaded.error()))});
    const dynlib::TiffLibrary& lib = *loaded;
    auto source = std::make_unique<Source>();
    source->bytes = bytes;
    TIFFOpenOptions* options = lib.TIFFOpenOptionsAlloc();
    if (options == nullptr)
        return std::unexpected(ImageError{ImageErrorKind::NoMemory, "TIFF не разбирается: нет памяти"});
    lib.TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxTiffAllocation));
    lib.TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_keep_error, source.get());
    lib.TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_ignore_warning, source.get());
    // "m": no memory mapping; every read goes through tiff_read_proc.
    TIFF* tiff = lib.TIFFClientOpenExt("память", "rm", source.get(), tiff_read_proc, tiff_write_proc, tiff_seek_proc,
                                       tiff_close_proc, tiff_size_proc, tiff_map_proc, tiff_unmap_proc, options);
    lib.TIFFOpenOptionsFree(options);
    if (tiff == nullptr) {
        const bool said = !source->last_error.empty();
        return std::unexpected(
            ImageError{ImageErrorKind::Damaged,
                       said ? "TIFF не разбирается: данные картинки повреждены" : "TIFF не разбирается: это не TIFF",
                       source->last_error});
    }
    return TiffFile(lib, std::move(source), tiff);
}

TiffFile::TiffFile(const dynlib::TiffLibrary& lib, std::unique_ptr<Source> source, TIFF* tiff)
    : lib_(&lib), source_(std::move(source)), tiff_(tiff) {}

// The Source keeps its heap address when its owner moves, so the handle libtiff holds stays valid.
// The null left in other.tiff_ stops the moved-from object from closing the file.
TiffFile::TiffFile(TiffFile&& other) noexcept
    : lib_(other.lib_), source_(std::move(other.source_)), tiff_(std::exchange(other.tiff_, nullptr)) {}

TiffFile& TiffFile::operator=(TiffFile&& other) noexcept {
    if (this != &other) {
        // The old file is closed while its own Source still exists, because libtiff holds that
        // address; only then is the Source replaced.
        if (tiff_ != nullptr) lib_->TIFFClose(tiff_);
        lib_ = other.lib_;
        source_ = std::move(other.source_);
        tiff_ = std::exchange(other.tiff_, nullptr);
    }
    return *this;
}

TiffFile::~TiffFile() {
    if (tiff_ != nullptr) lib_->TIFFClose(tiff_);
}

ImageError TiffFile::error_text(std::string_view fallback) const {
    return {ImageErrorKind::Damaged, fmt::format("TIFF не разбирается: {}", fallback), source_->last_error};
}

}  // namespace velkora::image
