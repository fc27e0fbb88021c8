#pragma once
// The function table of PDFium, resolved by name once per process.

#include <expected>
#include <filesystem>
#include <string>

#include "velkora-pdfium/render_error.hpp"

#include "pdfium_abi.hpp"

namespace velkora::pdfium::detail {

// Every PDFium function the component calls; members are named after the exports.
struct PdfiumBinding {
    abi::InitLibraryFn* FPDF_InitLibrary = nullptr;
    abi::LoadMemDocument64Fn* FPDF_LoadMemDocument64 = nullptr;
    abi::GetLastErrorFn* FPDF_GetLastError = nullptr;
    abi::CloseDocumentFn* FPDF_CloseDocument = nullptr;
    abi::GetPageCountFn* FPDF_GetPageCount = nullptr;
    abi::LoadPageFn* FPDF_LoadPage = nullptr;
    abi::ClosePageFn* FPDF_ClosePage = nullptr;
    abi::GetPageSizeFn* FPDF_GetPageWidthF = nullptr;
    abi::GetPageSizeFn* FPDF_GetPageHeightF = nullptr;
    abi::BitmapCreateExFn* FPDFBitmap_CreateEx = nullptr;
    abi::BitmapFillRectFn* FPDFBitmap_FillRect = nullptr;
    abi::BitmapGetIntFn* FPDFBitmap_GetWidth = nullptr;
    abi::BitmapGetIntFn* FPDFBitmap_GetHeight = nullptr;
    abi::BitmapGetIntFn* FPDFBitmap_GetFormat = nullptr;
    abi::BitmapGetBufferFn* FPDFBitmap_GetBuffer = nullptr;
    abi::BitmapGetIntFn* FPDFBitmap_GetStride = nullptr;
    abi::BitmapDestroyFn* FPDFBitmap_Destroy = nullptr;
    abi::RenderPageBitmapFn* FPDF_RenderPageBitmap = nullptr;
    abi::RenderPageBitmapWithMatrixFn* FPDF_RenderPageBitmapWithMatrix = nullptr;
    abi::RenderPageBitmapStartFn* FPDF_RenderPageBitmap_Start = nullptr;
    abi::RenderPageContinueFn* FPDF_RenderPage_Continue = nullptr;
    abi::RenderPageCloseFn* FPDF_RenderPage_Close = nullptr;
    abi::InitFormFillEnvironmentFn* FPDFDOC_InitFormFillEnvironment = nullptr;
    abi::ExitFormFillEnvironmentFn* FPDFDOC_ExitFormFillEnvironment = nullptr;
    abi::GetFormTypeFn* FPDF_GetFormType = nullptr;
    abi::FflDrawFn* FPDF_FFLDraw = nullptr;
    abi::CountObjectsFn* FPDFPage_CountObjects = nullptr;
    abi::GetObjectFn* FPDFPage_GetObject = nullptr;
    abi::PageObjGetTypeFn* FPDFPageObj_GetType = nullptr;
    abi::PageObjGetBoundsFn* FPDFPageObj_GetBounds = nullptr;
    abi::RemoveObjectFn* FPDFPage_RemoveObject = nullptr;
    abi::PageObjDestroyFn* FPDFPageObj_Destroy = nullptr;
};

// Loads the library file at `path` and binds it as the PDFium of this process. The first success
// calls FPDF_InitLibrary and installs the table for good; later calls that load the same library
// get the same table. Fails (kind NotFound) with the reason in Russian: the loader's own message
// for a file that is not a loadable library, the first missing function, or another PDFium
// already bound. Thread-safe.
std::expected<const PdfiumBinding*, RenderError> bind_pdfium_library(const std::filesystem::path& path);

}  // namespace velkora::pdfium::detail
