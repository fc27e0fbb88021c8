#pragma once
// Scan folders and their page files. A scan folder is "velkora-scan-" and the milliseconds since
// 1970, made with mode 0700 directly in the temporary folder; its pages are "page-" and a number
// of at least three digits, numbered on from what the folder holds, never over an existing file.
// Pages are written as "<name>.part" and renamed when whole.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-app-base/errors/app_error.hpp"

namespace velkora::scanning {

inline constexpr std::string_view kScanFolderPrefix = "velkora-scan-";

// A new scan folder in the temporary folder; a name already taken moves on to the next
// millisecond. Error: ScanFolderFailed with the system's text.
std::expected<std::filesystem::path, AppError> create_scan_folder();

// True for a folder (not a link) named "velkora-scan-…" directly in the temporary folder.
bool is_scan_folder(const std::filesystem::path& folder);

// True when the file name's extension, in lower case, is jpeg, tiff, jpg, png, tif or bmp.
bool is_image_path(const std::filesystem::path& path);

// "page-" + the number with at least three digits + "." + extension.
std::string page_file_name(std::uint64_t number, std::string_view extension);

// The number of a page file name ("page-012.png" → 12); none for another name.
std::optional<std::uint64_t> page_number_of(std::string_view file_name);

// The number of the next page: one more than the larger of the folder's entry count and its
// highest page number; 1 when the folder cannot be listed.
std::uint64_t next_page_number(const std::filesystem::path& folder);

// A page being written: "page-NNN.part" opened exclusively in the folder, renamed by finish()
// to the first free "page-MMM.<extension>" (MMM ≥ NNN); removed when it is dropped unfinished.
class PageFile {
public:
    // Error: System with the system's text.
    static std::expected<PageFile, AppError> open(const std::filesystem::path& folder);
    PageFile(PageFile&& other) noexcept;
    PageFile& operator=(PageFile&&) = delete;
    ~PageFile();

    // Error: System with the system's text.
    std::expected<void, AppError> write(std::string_view bytes);
    // Flushes, closes and renames; the final path. Error: System with the system's text.
    std::expected<std::filesystem::path, AppError> finish(std::string_view extension);

    const std::filesystem::path& part_path() const { return part_; }
    int fd() const { return fd_; }

private:
    PageFile(std::filesystem::path folder, std::uint64_t number, std::filesystem::path part, int fd)
        : folder_(std::move(folder)), number_(number), part_(std::move(part)), fd_(fd) {}

    std::filesystem::path folder_;
    std::uint64_t number_ = 0;
    std::filesystem::path part_;
    int fd_ = -1;
};

// Puts `file`, a whole page already written in the folder, in place under the first free page
// name from `number` on without replacing anything; the final path.
std::expected<std::filesystem::path, AppError> place_page(const std::filesystem::path& file,
                                                          const std::filesystem::path& folder, std::uint64_t number,
                                                          std::string_view extension);

// What one call wrote: removed on failure, with the folder when the call made it and it is empty.
class ScanOutput {
public:
    ScanOutput(std::filesystem::path folder, bool made_here) : folder_(std::move(folder)), made_here_(made_here) {}
    const std::filesystem::path& folder() const { return folder_; }
    void add(std::filesystem::path page) { pages_.push_back(std::move(page)); }
    const std::vector<std::filesystem::path>& pages() const { return pages_; }
    // Removes the pages and, when this call made the folder and it is now empty, the folder.
    void discard();

private:
    std::filesystem::path folder_;
    bool made_here_;
    std::vector<std::filesystem::path> pages_;
};

// Removes page files handed back by the interface: only regular files directly in a scan folder
// (is_scan_folder), and each scan folder that this leaves empty. Never fails.
void remove_scan_files(const std::vector<std::string>& paths);

}  // namespace velkora::scanning
