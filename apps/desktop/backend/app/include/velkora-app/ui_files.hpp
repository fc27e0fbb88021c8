#pragma once
// The user interface's files as the executable carries them: Brotli-compressed at build time into
// a generated table, unpacked once at start-up and served from memory.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-app-base/errors/app_error.hpp"

namespace velkora {

// One entry of a generated table: the request path ("/index.html", "/assets/index-….js"), the
// Brotli stream and the size of the file it decodes to. The table and its bytes are static.
struct EmbeddedFile {
    std::string_view path;
    std::span<const std::uint8_t> compressed;
    std::size_t size;
};

// The table of the built user interface, generated from apps/desktop/dist ("/index.html" first).
std::span<const EmbeddedFile> embedded_ui_files();

// The type a file is served with, chosen by the extension of its path (ASCII case ignored);
// "application/octet-stream" for an unknown one. Scripts are "text/javascript", so that module
// scripts and the chunks they import load from the custom scheme.
std::string_view content_type_for(std::string_view path);

// An unpacked file. The body is shared so that the web view can hold it without a copy.
struct UiFile {
    std::string path;
    std::string_view content_type;
    std::shared_ptr<const std::string> body;
};

// The unpacked files of one table. Immutable after unpack(); safe to read from any thread.
class UiFiles {
public:
    UiFiles() = default;

    // Decompresses every entry. Error: UiFileDamaged naming the first entry that does not decode
    // to its recorded size, or UiFilesMissing when the table has no "/index.html".
    static std::expected<UiFiles, AppError> unpack(std::span<const EmbeddedFile> table);

    // The file for a request path; "/" and "" stand for "/index.html". Null when there is none.
    const UiFile* find(std::string_view request_path) const;

    std::span<const UiFile> files() const { return files_; }

private:
    std::vector<UiFile> files_;
};

inline constexpr std::string_view kUiEntryPath = "/index.html";

}  // namespace velkora
