#pragma once
// libtiff, loaded on its first use (with the codecs it stands on: Lerc, JBIG, zstd, LZMA, deflate).
// The types and constants are libtiff's own headers'.

#include <expected>

#include <tiffio.h>

#include "velkora-dynlib/shared_library.hpp"

namespace velkora::dynlib {

inline constexpr std::string_view kTiffSoname = "libtiff.so.6";

#define VELKORA_TIFF_FUNCTIONS(X)           \
    X(TIFFOpenOptionsAlloc)                 \
    X(TIFFOpenOptionsFree)                  \
    X(TIFFOpenOptionsSetMaxSingleMemAlloc)  \
    X(TIFFOpenOptionsSetErrorHandlerExtR)   \
    X(TIFFOpenOptionsSetWarningHandlerExtR) \
    X(TIFFClientOpenExt)                    \
    X(TIFFClose)                            \
    X(TIFFGetField)                         \
    X(TIFFGetFieldDefaulted)                \
    X(TIFFSetField)                         \
    X(TIFFIsTiled)                          \
    X(TIFFScanlineSize64)                   \
    X(TIFFReadScanline)                     \
    X(TIFFTileRowSize64)                    \
    X(TIFFTileSize64)                       \
    X(TIFFReadTile)                         \
    X(TIFFLastDirectory)                    \
    X(TIFFReadDirectory)                    \
    X(TIFFRGBAImageOK)                      \
    X(TIFFReadRGBAImageOriented)

// The functions of libtiff this program calls, each under its own name.
struct TiffLibrary {
    VELKORA_TIFF_FUNCTIONS(VELKORA_DYNLIB_MEMBER)
};

// libtiff, loaded by the first call (from any thread); later calls answer the same.
const std::expected<TiffLibrary, LoadError>& tiff_library();

}  // namespace velkora::dynlib
