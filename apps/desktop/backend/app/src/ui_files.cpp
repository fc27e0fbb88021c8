/*
 * Unpacks the embedded interface files once into memory and finds them by request path. unpack
 * decompresses each table entry with Brotli, attaches a content type derived from its extension,
 * and refuses a table without the entry page. After that, find only hands out pointers to the
 * stored files.
 */
#include "velkora-app/ui_files.hpp"

#include <array>
#include <utility>

#include <brotli/decode.h>

#include "velkora-expected/try.hpp"
#include "velkora-app-base/text.hpp"

namespace velkora {
namespace {

// The array size is written out, so it has to grow with the list. If it were larger than the list,
// the spare pairs would be empty and would match a name ending in a dot.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kContentTypes = {{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"txt", "text/plain; charset=utf-8"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff2", "font/woff2"},
    {"woff", "font/woff"},
    {"wasm", "application/wasm"},
}};
constexpr std::string_view kUnknownType = "application/octet-stream";

std::expected<std::string, AppError> decompress(const EmbeddedFile& file) {
    std::string out(file.size, '\0');
    // Goes in as the room available and comes back as the number of bytes written.
    std::size_t decoded = out.size();
    const auto result = BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &decoded,
                                                reinterpret_cast<std::uint8_t*>(out.data()));
    // Both directions are caught: data longer than the declared size does not fit and gives no
    // success, while shorter data succeeds with a smaller count.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size) {
        return std::unexpected(AppError::of(ErrorKind::UiFileDamaged, file.path));
    }
    return out;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
    // The folder part is cut off first, so the dot in "v1.2/readme" is not taken for an extension.
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden name and no extension: ".html" is unknown, while "a/page.HTML"
    // is an HTML page.
    if (dot == std::string_view::npos || dot == 0) return kUnknownType;
    const std::string_view extension = name.substr(dot + 1);
    for (const auto& [ext, type] : kContentTypes) {
        if (equal_ascii_case(ext, extension)) return type;
    }
    return kUnknownType;
}

std::expected<UiFiles, AppError> UiFiles::unpack(std::span<const EmbeddedFile> table) {
    UiFiles out;
    out.files_.reserve(table.size());
    for (const EmbeddedFile& entry : table) {
        // One damaged file fails the whole unpacking, so a partly filled table is never returned.
        VELKORA_TRY(auto body, decompress(entry));
        out.files_.push_back({std::string(entry.path), content_type_for(entry.path),
                              std::make_shared<const std::string>(std::move(body))});
    }
    if (out.find(kUiEntryPath) == nullptr) {
        return std::unexpected(AppError::of(ErrorKind::UiFilesMissing, kUiEntryPath));
    }
    return out;
}

const UiFile* UiFiles::find(std::string_view request_path) const {
    // An empty path and "/" both stand for the entry page; other paths must match exactly,
    // including case.
    if (request_path.empty() || request_path == "/") request_path = kUiEntryPath;
    for (const UiFile& file : files_) {
        // The pointer leads into files_ and is valid only as long as that storage is.
        if (file.path == request_path) return &file;
    }
    return nullptr;
}

}  // namespace velkora
