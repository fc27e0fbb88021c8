#pragma once
// The bytes of a font program, shared read-only by every holder: a program decoded from a PDF,
// held in memory, or a font file of the font folder, mapped from disk.
//
// A mapped file costs only the pages that are read: its pages are the system's cached pages of
// the file, shared with every other process that reads it, and they are not copied. A file that
// shrinks while it is mapped would make reading its lost pages fault; those pages read as zeros
// instead, and the bytes say so through damaged(), so that nothing writes such bytes out as a
// font. A file that is replaced (written beside and renamed over, as packages are installed)
// keeps its old contents under the mapping.

#include <atomic>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "velkora-pdf/error.hpp"

namespace velkora::pdf {

class FontBytes;
using SharedFontBytes = std::shared_ptr<const FontBytes>;

class FontBytes {
public:
    // Bytes held in memory.
    static SharedFontBytes hold(std::string bytes);
    // The whole file, mapped read-only; its bytes read into memory when it cannot be mapped
    // safely (an empty file, a file system without mappings, too many mappings guarded).
    // Error: Io "{path}: {system text}".
    static std::expected<SharedFontBytes, PdfError> map_file(const std::filesystem::path& path);

    FontBytes(const FontBytes&) = delete;
    FontBytes& operator=(const FontBytes&) = delete;
    ~FontBytes();

    std::string_view view() const { return {data_, size_}; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool mapped() const { return mapped_; }
    // Whether the mapped file shrank under the mapping, so that some of these bytes read as zeros.
    bool damaged() const { return damaged_.load(std::memory_order_relaxed); }

private:
    explicit FontBytes(std::string held);
    FontBytes(const char* mapping, std::size_t size);

    std::string held_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::atomic<bool> damaged_{false};
};

}  // namespace velkora::pdf
