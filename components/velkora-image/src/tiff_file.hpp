#pragma once
// A TIFF file in memory opened with libtiff: read only, allocations capped, errors collected
// instead of printed.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "velkora-dynlib/tiff.hpp"
#include "velkora-image/codecs.hpp"

namespace velkora::image {

class TiffFile {
public:
    // Opens classic TIFF and BigTIFF, positioned on the first frame. Error: "TIFF не
    // разбирается: " and libtiff's message, or why libtiff could not be loaded.
    static std::expected<TiffFile, ImageError> open(std::string_view bytes);

    TiffFile(TiffFile&&) noexcept;
    TiffFile& operator=(TiffFile&&) noexcept;
    ~TiffFile();

    TIFF* get() const { return tiff_; }
    // The loaded libtiff that reads the file.
    const dynlib::TiffLibrary& lib() const { return *lib_; }

    // "TIFF не разбирается: " and `fallback`, what failed in Russian; the latest message of
    // libtiff is the error's detail.
    ImageError error_text(std::string_view fallback) const;

    // What libtiff reads from: the bytes, the read position and the last error message.
    struct Source;

private:
    TiffFile(const dynlib::TiffLibrary& lib, std::unique_ptr<Source> source, TIFF* tiff);

    const dynlib::TiffLibrary* lib_;
    std::unique_ptr<Source> source_;
    TIFF* tiff_ = nullptr;
};

}  // namespace velkora::image
