#pragma once
// Owners of PDFium pages and bitmaps: the handle is released on every path.

#include <utility>

#include "binding.hpp"

namespace velkora::pdfium::detail {

// Releases a PDFium handle through the binding's function `Release` when it ends or is replaced.
template <typename Handle, auto Release>
class Released {
public:
    Released(const PdfiumBinding& pdfium, Handle handle) : pdfium_(&pdfium), handle_(handle) {}
    ~Released() { reset(); }
    Released(Released&& other) noexcept : pdfium_(other.pdfium_), handle_(std::exchange(other.handle_, nullptr)) {}
    Released& operator=(Released&& other) noexcept {
        if (this != &other) {
            reset();
            pdfium_ = other.pdfium_;
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    Handle get() const { return handle_; }

private:
    void reset() {
        if (handle_) (pdfium_->*Release)(std::exchange(handle_, nullptr));
    }

    const PdfiumBinding* pdfium_;
    Handle handle_;
};

using PageGuard = Released<abi::Page, &PdfiumBinding::FPDF_ClosePage>;
using BitmapGuard = Released<abi::Bitmap, &PdfiumBinding::FPDFBitmap_Destroy>;

}  // namespace velkora::pdfium::detail
