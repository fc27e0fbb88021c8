#pragma once
// cairo with its PDF surface, loaded on its first use. The types and constants are cairo's own
// headers'.

#include <expected>

#include <cairo-pdf.h>
#include <cairo.h>

#include "velkora-dynlib/shared_library.hpp"

namespace velkora::dynlib {

inline constexpr std::string_view kCairoSoname = "libcairo.so.2";

#define VELKORA_CAIRO_FUNCTIONS(X)         \
    X(cairo_create)                        \
    X(cairo_destroy)                       \
    X(cairo_status)                        \
    X(cairo_status_to_string)              \
    X(cairo_save)                          \
    X(cairo_restore)                       \
    X(cairo_translate)                     \
    X(cairo_scale)                         \
    X(cairo_set_source_surface)            \
    X(cairo_get_source)                    \
    X(cairo_pattern_set_filter)            \
    X(cairo_rectangle)                     \
    X(cairo_fill)                          \
    X(cairo_show_page)                     \
    X(cairo_image_surface_create)          \
    X(cairo_image_surface_create_for_data) \
    X(cairo_format_stride_for_width)       \
    X(cairo_image_surface_get_data)        \
    X(cairo_image_surface_get_stride)      \
    X(cairo_surface_status)                \
    X(cairo_surface_flush)                 \
    X(cairo_surface_mark_dirty)            \
    X(cairo_surface_finish)                \
    X(cairo_surface_destroy)               \
    X(cairo_pdf_surface_create_for_stream) \
    X(cairo_pdf_surface_set_metadata)

// The functions of cairo this program calls, each under its own name.
struct CairoLibrary {
    VELKORA_CAIRO_FUNCTIONS(VELKORA_DYNLIB_MEMBER)
};

// cairo, loaded by the first call (from any thread); later calls answer the same.
const std::expected<CairoLibrary, LoadError>& cairo_library();

}  // namespace velkora::dynlib
