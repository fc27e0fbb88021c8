#pragma once
// Our declarations of the PDFium C interface that the binding calls: opaque handles, the structs
// passed by pointer, the constants used, and the function types. Linux x86-64, System V calling
// convention; PDFium's FPDF_DWORD is unsigned long (8 bytes here).

#include <cstddef>
#include <cstdint>

namespace velkora::pdfium::abi {

struct DocumentObject;
struct PageObject;
struct BitmapObject;
struct FormObject;
struct ContentObject;
using Document = DocumentObject*;
using Page = PageObject*;
using Bitmap = BitmapObject*;
using FormHandle = FormObject*;
using PageContent = ContentObject*;  // FPDF_PAGEOBJECT: one thing a page's content paints

// FS_MATRIX: x' = a·x + c·y + e, y' = b·x + d·y + f.
struct Matrix {
    float a, b, c, d, e, f;
};
static_assert(sizeof(Matrix) == 24);

// FS_RECTF, in device pixels for rendering.
struct RectF {
    float left, top, right, bottom;
};
static_assert(sizeof(RectF) == 16);

// FPDF_FORMFILLINFO of version 2: the version, then callbacks that we leave null (PDFium checks
// each before calling it). PDFium keeps the pointer, so the record must outlive the form handle.
struct FormFillInfo {
    int version = 0;
    int padding = 0;
    // Callbacks, the JavaScript platform pointer and the XFA fields, in 8-byte slots.
    void* members[34] = {};
};
static_assert(sizeof(FormFillInfo) == 280 && alignof(FormFillInfo) == 8);
inline constexpr int kFormFillInfoVersion = 2;

// IFSDK_PAUSE of version 1: PDFium asks `need_to_pause_now` between the objects of a page it
// draws progressively; a true answer makes the drawing stop there for now.
struct Pause {
    int version = 1;
    int (*need_to_pause_now)(Pause* self) = nullptr;
    void* user = nullptr;
};
static_assert(sizeof(Pause) == 24);

// States of a progressive drawing.
inline constexpr int FPDF_RENDER_TOBECONTINUED = 1;
inline constexpr int FPDF_RENDER_DONE = 2;

// Page object types.
inline constexpr int FPDF_PAGEOBJ_IMAGE = 3;

// Render flags.
inline constexpr int FPDF_ANNOT = 0x01;
inline constexpr int FPDF_REVERSE_BYTE_ORDER = 0x10;

// Bitmap formats.
inline constexpr int FPDFBitmap_BGRx = 3;
inline constexpr int FPDFBitmap_BGRA = 4;

// Form types.
inline constexpr int FORMTYPE_NONE = 0;

extern "C" {
using InitLibraryFn = void();
using LoadMemDocument64Fn = Document(const void* data, std::size_t size, const char* password);
using GetLastErrorFn = unsigned long();
using CloseDocumentFn = void(Document);
using GetPageCountFn = int(Document);
using LoadPageFn = Page(Document, int page_index);
using ClosePageFn = void(Page);
using GetPageSizeFn = float(Page);
using BitmapCreateExFn = Bitmap(int width, int height, int format, void* first_scan, int stride);
using BitmapFillRectFn = void(Bitmap, int left, int top, int width, int height, unsigned long color);
using BitmapGetIntFn = int(Bitmap);
using BitmapGetBufferFn = void*(Bitmap);
using BitmapDestroyFn = void(Bitmap);
using RenderPageBitmapFn = void(Bitmap, Page, int start_x, int start_y, int size_x, int size_y, int rotate, int flags);
using RenderPageBitmapWithMatrixFn = void(Bitmap, Page, const Matrix*, const RectF* clipping, int flags);
using InitFormFillEnvironmentFn = FormHandle(Document, FormFillInfo*);
using ExitFormFillEnvironmentFn = void(FormHandle);
using GetFormTypeFn = int(Document);
using FflDrawFn = void(FormHandle, Bitmap, Page, int start_x, int start_y, int size_x, int size_y, int rotate,
                       int flags);
using RenderPageBitmapStartFn = int(Bitmap, Page, int start_x, int start_y, int size_x, int size_y, int rotate,
                                    int flags, Pause*);
using RenderPageContinueFn = int(Page, Pause*);
using RenderPageCloseFn = void(Page);
using CountObjectsFn = int(Page);
using GetObjectFn = PageContent(Page, int index);
using PageObjGetTypeFn = int(PageContent);
using PageObjGetBoundsFn = int(PageContent, float* left, float* bottom, float* right, float* top);
using RemoveObjectFn = int(Page, PageContent);
using PageObjDestroyFn = void(PageContent);
}

}  // namespace velkora::pdfium::abi
