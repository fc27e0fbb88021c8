// The PDF file printer: cairo's PDF kept in memory until the document ends, then put in place by
// the safe writer, so the target is never left half written.

#include "velkora-work/printing/pdf_file_device.hpp"

#include <optional>
#include <string>

#include "velkora-app-base/files.hpp"

#include "printing/cairo_pdf_pages.hpp"

namespace velkora {
namespace {

// The device gathers the whole PDF in bytes_ while pages_ holds the open document. draw_page,
// draw_filled_page and end_doc use pages_ without a check, so start_doc must have succeeded first.
// After end_doc or abort_doc has emptied pages_, a new start_doc is needed before more drawing.
class PdfFileDevice final : public PrintDevice {
public:
    PdfFileDevice(std::filesystem::path path, const PrintSheet& sheet) : path_(std::move(path)), sheet_(sheet) {}

    DeviceCaps caps() const override { return sheet_caps(sheet_); }

    std::expected<void, AppError> start_doc(const std::string& name) override {
        bytes_.clear();
        const auto& cairo = dynlib::cairo_library();
        if (!cairo) return std::unexpected(AppError::of(ErrorKind::PrintAborted, dynlib::describe(cairo.error())));
        // The sink captures this and appends to bytes_, so the device must stay at the same
        // address while a document is open.
        pages_.emplace(*cairo, sheet_, name, [this](std::string_view bytes) {
            bytes_.append(bytes);
            return true;
        });
        if (!pages_->status()) {
            abort_doc();
            return std::unexpected(AppError::of(ErrorKind::PrinterRefusedJob));
        }
        return {};
    }

    std::expected<void, AppError> draw_page(const image::PictureView& picture, PixelRect rect) override {
        if (auto added = pages_->add_page(picture, rect, caps()); !added) {
            return std::unexpected(AppError::of(ErrorKind::PrintAborted, pages_->text_of(added.error())));
        }
        return {};
    }

    std::expected<void, AppError> draw_filled_page(std::uint32_t width, std::uint32_t height, PixelRect rect,
                                                   const PictureFill& fill) override {
        return printing::draw_filled_page_on(*pages_, width, height, rect, caps(), fill, [](const char* text) {
            return std::unexpected(AppError::of(ErrorKind::PrintAborted, text));
        });
    }

    std::expected<void, AppError> end_doc() override {
        // On failure pages_ is left set, because text_of still needs it; the caller clears it with
        // abort_doc, as print_pages does.
        if (auto finished = pages_->finish(); !finished) {
            return std::unexpected(AppError::of(ErrorKind::PrintAborted, pages_->text_of(finished.error())));
        }
        // The document is closed before bytes_ is read, so no more output can arrive while the
        // file is written.
        pages_.reset();
        auto written = write_file_safely(path_, bytes_);
        // A new string is assigned because clear() would usually keep the buffer. This comes
        // before the result is checked, so the memory is let go whether or not the write worked.
        bytes_ = std::string();
        if (!written) return std::unexpected(std::move(written.error()));
        return {};
    }

    void abort_doc() override {
        pages_.reset();
        bytes_ = std::string();
    }

private:
    std::filesystem::path path_;
    PrintSheet sheet_;
    std::optional<printing::CairoPdfPages> pages_;
    std::string bytes_;
};

}  // namespace

std::unique_ptr<PrintDevice> make_pdf_file_device(std::filesystem::path path, const PrintSheet& sheet) {
    return std::make_unique<PdfFileDevice>(std::move(path), sheet);
}

PrintSheet selftest_print_sheet() { return a4_sheet(300.0); }

}  // namespace velkora
