/*
 * Writes small PDF files from nothing, either without pages or with blank ones. NewFileWriter
 * numbers objects by the order in which they are added and notes their offsets, and finish turns
 * these into the cross-reference table and trailer. The bodies refer to each other by fixed
 * numbers, so the order of the add_object calls is part of the format.
 */
#include "velkora-pdf/new_file.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

namespace velkora::pdf {

namespace {

// "%PDF-1.7" and a comment of four letters above 127 (âãÏÓ in UTF-8), each on its own line.
constexpr std::string_view kHeader = "%PDF-1.7\n%\xC3\xA2\xC3\xA3\xC3\x8F\xC3\x93\n";

// Must be added first and the page tree second: the trailer names object 1 as /Root, and this text
// names object 2.
constexpr std::string_view kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
constexpr std::string_view kEmptyContent = "<< /Length 0 >>\nstream\n\nendstream";

constexpr double kMinPageSide = 1.0;
constexpr int kNumberDecimals = 3;
// The largest double needs 309 integer digits, a sign, a point and three decimals, 314 characters
// in all.
constexpr std::size_t kNumberBufferSize = 400;

// Numbered objects in writing order with their offsets, then the table and the trailer.
class NewFileWriter {
public:
    NewFileWriter() { out_.append(kHeader); }

    void add_object(std::string_view body) {
        // The offset is taken before the object's header is written, as the table must point at
        // its number. The new count of offsets is that number, starting at 1.
        offsets_.push_back(out_.size());
        fmt::format_to(std::back_inserter(out_), "{} 0 obj\n", offsets_.size());
        out_.append(body);
        out_.append("\nendobj\n");
    }

    std::string finish() && {
        const std::size_t xref = out_.size();
        // Object 0, the head of the free list, counts too: two objects give a size of 3.
        const std::size_t size = offsets_.size() + 1;
        fmt::format_to(std::back_inserter(out_), "xref\n0 {}\n0000000000 65535 f \n", size);
        for (const std::size_t offset : offsets_) {
            // Every table entry must be exactly 20 bytes, so the blank before the line end has to
            // stay.
            fmt::format_to(std::back_inserter(out_), "{:010} 00000 n \n", offset);
        }
        fmt::format_to(std::back_inserter(out_), "trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", size,
                       xref);
        return std::move(out_);
    }

private:
    std::string out_;
    std::vector<std::size_t> offsets_;
};

// An infinite side has no PDF form either; it is treated like a side that is not a number.
double page_side(double value) { return !std::isfinite(value) || value < kMinPageSide ? kMinPageSide : value; }

}  // namespace

std::string format_pdf_number(double value) {
    if (!std::isfinite(value)) return "0";  // PDF has no form for them
    std::array<char, kNumberBufferSize> buffer{};
    // Rounds to three decimals before the zeros are cut: 841.8898 becomes "841.890" and then
    // "841.89", while 612 goes from "612.000" to "612".
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                         kNumberDecimals);
    if (ec != std::errc{}) return "0";
    std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    if (text.find('.') != std::string_view::npos) {
        while (text.back() == '0') text.remove_suffix(1);
        if (text.back() == '.') text.remove_suffix(1);
    }
    if (text.empty() || text == "-") return "0";
    return std::string(text);
}

std::string write_empty_pdf() {
    NewFileWriter writer;
    writer.add_object(kCatalog);
    writer.add_object("<< /Type /Pages /Kids [] /Count 0 >>");
    return std::move(writer).finish();
}

std::string write_blank_pages_pdf(const std::vector<PageSize>& sizes) {
    // An empty list gives one A4 page, unlike write_empty_pdf, whose page tree has no kids.
    const std::vector<PageSize> pages = sizes.empty() ? std::vector<PageSize>{kA4PageSize} : sizes;

    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) kids.push_back(' ');
        // Page i is object 3 + 2i and its content 4 + 2i, so two pages give "3 0 R 5 0 R". The
        // loop below must add them in that order.
        fmt::format_to(std::back_inserter(kids), "{} 0 R", 3 + 2 * i);
    }

    NewFileWriter writer;
    writer.add_object(kCatalog);
    writer.add_object(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size()));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        writer.add_object(fmt::format(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << >> /Contents {} 0 R "
            ">>",
            format_pdf_number(page_side(pages[i].width)), format_pdf_number(page_side(pages[i].height)), 4 + 2 * i));
        writer.add_object(kEmptyContent);
    }
    return std::move(writer).finish();
}

}  // namespace velkora::pdf
