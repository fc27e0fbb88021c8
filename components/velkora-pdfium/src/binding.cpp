#include "binding.hpp"

#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <string_view>

#include <fmt/format.h>

namespace velkora::pdfium::detail {
namespace {

struct BoundLibrary {
    void* handle = nullptr;
    std::filesystem::path path;
    PdfiumBinding functions;
};

// The library bound for the process; set once, never unloaded.
std::mutex binding_mutex;
std::optional<BoundLibrary> process_library;

// The loader's last message without the file name it starts with.
std::string loader_message(const std::filesystem::path& path) {
    const char* raw = dlerror();
    std::string_view text = raw ? raw : "библиотека не загружается";
    const std::string prefix = path.string() + ": ";
    if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    return std::string(text);
}

template <typename Fn>
bool resolve(void* handle, const char* name, Fn*& slot) {
    void* symbol = dlsym(handle, name);
    slot = reinterpret_cast<Fn*>(symbol);
    return symbol != nullptr;
}

// Resolves every member of the table; returns the name of the first missing export, if any.
std::optional<std::string_view> resolve_all(void* handle, PdfiumBinding& table) {
#define VELKORA_RESOLVE(name) \
    if (!resolve(handle, #name, table.name)) return std::string_view(#name)
    VELKORA_RESOLVE(FPDF_InitLibrary);
    VELKORA_RESOLVE(FPDF_LoadMemDocument64);
    VELKORA_RESOLVE(FPDF_GetLastError);
    VELKORA_RESOLVE(FPDF_CloseDocument);
    VELKORA_RESOLVE(FPDF_GetPageCount);
    VELKORA_RESOLVE(FPDF_LoadPage);
    VELKORA_RESOLVE(FPDF_ClosePage);
    VELKORA_RESOLVE(FPDF_GetPageWidthF);
    VELKORA_RESOLVE(FPDF_GetPageHeightF);
    VELKORA_RESOLVE(FPDFBitmap_CreateEx);
    VELKORA_RESOLVE(FPDFBitmap_FillRect);
    VELKORA_RESOLVE(FPDFBitmap_GetWidth);
    VELKORA_RESOLVE(FPDFBitmap_GetHeight);
    VELKORA_RESOLVE(FPDFBitmap_GetFormat);
    VELKORA_RESOLVE(FPDFBitmap_GetBuffer);
    VELKORA_RESOLVE(FPDFBitmap_GetStride);
    VELKORA_RESOLVE(FPDFBitmap_Destroy);
    VELKORA_RESOLVE(FPDF_RenderPageBitmap);
    VELKORA_RESOLVE(FPDF_RenderPageBitmapWithMatrix);
    VELKORA_RESOLVE(FPDF_RenderPageBitmap_Start);
    VELKORA_RESOLVE(FPDF_RenderPage_Continue);
    VELKORA_RESOLVE(FPDF_RenderPage_Close);
    VELKORA_RESOLVE(FPDFDOC_InitFormFillEnvironment);
    VELKORA_RESOLVE(FPDFDOC_ExitFormFillEnvironment);
    VELKORA_RESOLVE(FPDF_GetFormType);
    VELKORA_RESOLVE(FPDF_FFLDraw);
    VELKORA_RESOLVE(FPDFPage_CountObjects);
    VELKORA_RESOLVE(FPDFPage_GetObject);
    VELKORA_RESOLVE(FPDFPageObj_GetType);
    VELKORA_RESOLVE(FPDFPageObj_GetBounds);
    VELKORA_RESOLVE(FPDFPage_RemoveObject);
    VELKORA_RESOLVE(FPDFPageObj_Destroy);
#undef VELKORA_RESOLVE
    return std::nullopt;
}

// A file that is there but does not bind, with the reason.
RenderError not_bound(std::string reason) { return RenderError{RenderErrorKind::NotFound, std::move(reason)}; }

}  // namespace

std::expected<const PdfiumBinding*, RenderError> bind_pdfium_library(const std::filesystem::path& path) {
    std::lock_guard lock(binding_mutex);
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::unexpected(not_bound(loader_message(path)));

    PdfiumBinding table;
    if (auto missing = resolve_all(handle, table)) {
        dlclose(handle);
        return std::unexpected(not_bound(fmt::format("нет функции {}", *missing)));
    }
    if (process_library) {
        // The loader hands out the same handle for a file it already holds (also through another
        // path or link), so an equal handle is the bound library; drop the extra reference.
        const bool same = process_library->handle == handle;
        dlclose(handle);
        if (same) return &process_library->functions;
        return std::unexpected(
            not_bound(fmt::format("уже привязана другая библиотека PDFium: {}", process_library->path.string())));
    }
    table.FPDF_InitLibrary();
    process_library = BoundLibrary{handle, path, table};
    return &process_library->functions;
}

}  // namespace velkora::pdfium::detail
