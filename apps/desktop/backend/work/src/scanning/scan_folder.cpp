/*
 * Gives scans a folder and numbered page files without replacing what is already there.
 * create_scan_folder makes a prefixed folder under the temporary one, and is_scan_folder
 * recognises it again before a caller's path is used for writing or deleting. A page is written to
 * a ".part" file by PageFile and gets its final name in finish, through place_page and
 * rename_no_replace. The order is open, write, finish; a PageFile dropped before that removes its
 * part. ScanOutput holds the finished pages, so a scan can be discarded as a whole.
 */
#include "velkora-work/scanning/scan_folder.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "velkora-app-base/app_paths.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-documents/imagedoc/picture_document.hpp"

namespace velkora::scanning {
namespace {

namespace fs = std::filesystem;

// Page names tried after the first one before giving up.
constexpr std::uint64_t kNameAttempts = 10'000;

AppError system_error(int error) { return AppError::of(ErrorKind::System, std::system_category().message(error)); }

std::uint64_t unix_millis() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    // A clock set before 1970 gives 0 here; the plain cast would turn it into a huge number.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Compares the folders themselves and not their spelling, so a path through a symbolic link still
// matches. A folder that cannot be examined counts as different.
bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const bool same = fs::equivalent(a, b, error);
    return !error && same;
}

// Renames without replacing; EEXIST when the name is taken. Falls back on link and unlink where
// the file system has no such rename.
int rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two codes mean that the rename mode is not supported; others, EEXIST among them,
    // are the real answer.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // link also fails with EEXIST on a taken name, so the fallback keeps the rule of not
    // replacing.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

std::expected<fs::path, AppError> create_scan_folder() {
    const fs::path temporary = temporary_folder();
    std::error_code error;
    fs::create_directories(temporary, error);
    if (error) return std::unexpected(AppError::of(ErrorKind::ScanFolderFailed, error.message()));
    // Two scans begun in the same millisecond want the same name; the later one moves on to the
    // next number.
    for (std::uint64_t ms = unix_millis(), tries = 0; tries < kNameAttempts; ++ms, ++tries) {
        const fs::path folder = temporary / fmt::format("{}{}", kScanFolderPrefix, ms);
        // mkdir tests and creates in one step, so an existing folder is never adopted. Mode 0700
        // keeps the scans to their owner.
        if (::mkdir(folder.c_str(), 0700) == 0) return folder;
        if (errno != EEXIST)
            return std::unexpected(AppError::of(ErrorKind::ScanFolderFailed, std::system_category().message(errno)));
    }
    return std::unexpected(AppError::of(ErrorKind::ScanFolderFailed, std::system_category().message(EEXIST)));
}

// Asks for the prefix, a real directory and the temporary folder as direct parent. scan_run_task
// and remove_scan_files depend on it before they touch a folder named by a caller.
bool is_scan_folder(const fs::path& folder) {
    if (!file_name_text(folder).starts_with(kScanFolderPrefix)) return false;
    std::error_code error;
    // symlink_status does not follow links, so a link to a directory elsewhere is refused.
    if (!fs::is_directory(fs::symlink_status(folder, error))) return false;
    return same_folder(folder.parent_path(), temporary_folder());
}

bool is_image_path(const fs::path& path) { return imagedoc::is_image_extension(lower_case_extension(path)); }

// Pads to at least three digits: 7 gives "page-007.png" and 1000 gives "page-1000.png".
std::string page_file_name(std::uint64_t number, std::string_view extension) {
    return fmt::format("page-{:03}.{}", number, extension);
}

std::optional<std::uint64_t> page_number_of(std::string_view file_name) {
    constexpr std::string_view prefix = "page-";
    if (!file_name.starts_with(prefix)) return std::nullopt;
    file_name.remove_prefix(prefix.size());
    const std::size_t dot = file_name.find('.');
    // The name needs digits and then a dot: "page-.png" and "page-7" have no number.
    if (dot == 0 || dot == std::string_view::npos) return std::nullopt;
    const std::string_view digits = file_name.substr(0, dot);
    std::uint64_t number = 0;
    const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The digits must fill the whole piece, so "page-7a.png" is refused, as is a number too large
    // for 64 bits.
    if (failed != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}

std::uint64_t next_page_number(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return 1;
    std::uint64_t count = 0;
    std::uint64_t highest = 0;
    for (const fs::directory_entry& entry : entries) {
        ++count;
        if (const auto number = page_number_of(file_name_text(entry.path()))) highest = std::max(highest, *number);
    }
    // Files without a page number count as well: two entries with "page-005.png" among them give
    // 6, and five foreign files also give 6. An empty or unreadable folder gives 1.
    return std::max(count, highest) + 1;
}

std::expected<PageFile, AppError> PageFile::open(const fs::path& folder) {
    std::uint64_t number = next_page_number(folder);
    for (std::uint64_t tries = 0; tries < kNameAttempts; ++tries, ++number) {
        fs::path part = folder / page_file_name(number, "part");
        // O_EXCL claims the number in one step; if the part file exists, the loop tries the next.
        // O_CLOEXEC keeps the descriptor from being inherited by programs started meanwhile.
        const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) return PageFile(folder, number, std::move(part), fd);
        if (errno != EEXIST) return std::unexpected(system_error(errno));
    }
    return std::unexpected(system_error(EEXIST));
}

PageFile::PageFile(PageFile&& other) noexcept
    : folder_(std::move(other.folder_)), number_(other.number_), part_(std::move(other.part_)), fd_(other.fd_) {
    // The emptied source must neither close the descriptor nor delete the part file in its
    // destructor, as both now belong to the new object.
    other.fd_ = -1;
    other.part_.clear();
}

PageFile::~PageFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!part_.empty()) ::unlink(part_.c_str());
}

std::expected<void, AppError> PageFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // A write may take only some of the bytes; the loop goes on with the rest and repeats a
        // call cut off by a signal.
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_error(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<fs::path, AppError> PageFile::finish(std::string_view extension) {
    const int fd = fd_;
    // Cleared before the close, so the destructor cannot close the same number again, even when
    // the close fails.
    fd_ = -1;
    if (::close(fd) != 0) return std::unexpected(system_error(errno));
    auto placed = place_page(part_, folder_, number_, extension);
    // Once placed, the part's name is gone and there is nothing to remove. On failure it stays
    // set, and the destructor deletes the part.
    if (placed) part_.clear();
    return placed;
}

// `number` is only the first one tried: if "page-003.png" is taken the file becomes
// "page-004.png".
std::expected<fs::path, AppError> place_page(const fs::path& file, const fs::path& folder, std::uint64_t number,
                                             std::string_view extension) {
    for (std::uint64_t tries = 0; tries < kNameAttempts; ++tries, ++number) {
        fs::path target = folder / page_file_name(number, extension);
        const int error = rename_no_replace(file, target);
        if (error == 0) return target;
        if (error != EEXIST) return std::unexpected(system_error(error));
    }
    return std::unexpected(system_error(EEXIST));
}

void ScanOutput::discard() {
    std::error_code error;
    for (const fs::path& page : pages_) fs::remove(page, error);
    pages_.clear();
    // A folder passed in by the caller may hold earlier scans and stays even when empty.
    if (made_here_ && fs::is_empty(folder_, error)) fs::remove(folder_, error);
}

void remove_scan_files(const std::vector<std::string>& paths) {
    for (const std::string& text : paths) {
        const fs::path path(text);
        const fs::path folder = path.parent_path();
        // Paths outside a scan folder are skipped without an error, so this cannot delete a user's
        // other files.
        if (!is_scan_folder(folder)) continue;
        std::error_code error;
        if (fs::is_regular_file(fs::symlink_status(path, error))) fs::remove(path, error);
        // Succeeds only once the folder is empty.
        fs::remove(folder, error);
    }
}

}  // namespace velkora::scanning
