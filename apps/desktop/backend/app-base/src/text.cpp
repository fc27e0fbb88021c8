/*
 * Turns paths into text and trims or compares text byte by byte. The path helpers take native
 * bytes and pass them through lossy_utf8, and the PDF test rests on lower_case_extension. Case
 * folding touches A to Z only, so it depends on no locale.
 */
#include "velkora-app-base/text.hpp"

#include <algorithm>

#include "velkora-text/text.hpp"

namespace velkora {

std::string lossy_utf8(std::string_view bytes) { return text::lossy_utf8(bytes); }

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string file_name_text(const std::filesystem::path& path) {
    // A path that ends in "/" has no file name; it is named whole, so that a message still says
    // which path it means.
    if (!path.has_filename()) return path_text(path);
    return lossy_utf8(path.filename().native());
}

std::string first_code_points(std::string_view utf8, std::size_t count) {
    return std::string(text::first_code_points(utf8, count));
}

// The result points into the caller's buffer and must not outlive it.
std::string_view trim_blanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(blanks);
    // Empty or all-blank text has to stop here, as substr would throw on npos.
    if (first == std::string_view::npos) return {};
    // For "  ab " first is 2 and the last non-blank is 3, so the length is 3 - 2 + 1 = 2.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool equal_ascii_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Passing both ends makes texts of different length unequal instead of reading past the
    // shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string lower_case_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    if (name.empty() || name == "..") return {};
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".pdf" gives nothing, while "a.tar.GZ"
    // gives "gz".
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = lossy_utf8(std::string_view(name).substr(dot + 1));
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

bool has_pdf_extension(const std::filesystem::path& path) { return lower_case_extension(path) == "pdf"; }

}  // namespace velkora
