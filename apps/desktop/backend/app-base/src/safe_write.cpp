// The safe writer of documents, exports and reports.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <system_error>

#include "velkora-pdf/random.hpp"
#include "velkora/files.hpp"
#include "velkora/text.hpp"

namespace velkora {
namespace {

namespace fs = std::filesystem;

// Names already taken in the folder are tried again with new random bytes this many times.
constexpr int kTemporaryNameAttempts = 8;

std::string system_text(int error) { return std::system_category().message(error); }

AppError write_failed(const fs::path& target, int error) {
    return AppError::of(ErrorKind::CannotWrite, path_text(target), system_text(error));
}

std::string temporary_name(const fs::path& target) {
    const fs::path name = target.filename();
    const std::string base = name.empty() ? std::string("velkora") : name.string();
    std::string hex;
    if (auto random = pdf::random_bytes()) {
        for (std::size_t i = 0; i < 8; ++i) hex += fmt::format("{:02x}", (*random)[i]);
    } else {
        hex = fmt::format("{:x}", static_cast<unsigned>(::getpid()));
    }
    return fmt::format(".{}.{}{}", base, hex, kSafeWriteSuffix);
}

// Creates the temporary file exclusively, never through a link. Sets `error` on failure.
int create_temporary(const fs::path& target, unsigned mode, fs::path& temporary, int& error) {
    const fs::path folder = target.parent_path();
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temporary = folder / temporary_name(target);
        const int fd = ::open(temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        error = errno;
        if (error != EEXIST) return -1;
    }
    return -1;
}

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Writes, keeps an existing target's permission bits when it replaces the target, and flushes
// to the disk; closes `fd`.
int fill_temporary(int fd, const fs::path& target, std::string_view bytes, bool replaces) {
    int error = write_all(fd, bytes);
    struct stat existing{};
    if (error == 0 && replaces && ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::fchmod(fd, existing.st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

// Best effort: the rename is on the disk once the folder is synced.
void sync_folder(const fs::path& target) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Makes the temporary file beside `target` and fills it; on failure it is gone again.
std::expected<fs::path, AppError> written_temporary(const fs::path& target, std::string_view bytes,
                                                    bool replaces, unsigned mode) {
    fs::path temporary;
    int error = 0;
    const int fd = create_temporary(target, mode, temporary, error);
    if (fd < 0) return std::unexpected(write_failed(target, error));
    if (const int failed = fill_temporary(fd, target, bytes, replaces); failed != 0) {
        ::unlink(temporary.c_str());
        return std::unexpected(write_failed(target, failed));
    }
    return temporary;
}

AppError replace_failed(const fs::path& target, int error) {
    return AppError::of(ErrorKind::CannotReplace, path_text(target), system_text(error));
}

// Puts the temporary file in at `target` unless something is there: 0, EEXIST, or the error.
// A file system without an exclusive rename gets a hard link and the temporary name removed.
int place_without_replacing(const fs::path& temporary, const fs::path& target) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(temporary.c_str(), target.c_str()) != 0) return errno;
    ::unlink(temporary.c_str());
    return 0;
}

bool anything_at(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

}  // namespace

std::expected<void, std::error_code> make_folders(const fs::path& folder, unsigned mode) {
    fs::path made;
    for (const fs::path& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), mode) == 0 || errno == EEXIST) continue;
        return std::unexpected(std::error_code(errno, std::system_category()));
    }
    std::error_code error;
    if (!fs::is_directory(folder, error)) return std::unexpected(std::make_error_code(std::errc::not_a_directory));
    return {};
}

std::expected<void, AppError> write_file_safely(const fs::path& target, std::string_view bytes,
                                                unsigned new_file_mode) {
    auto temporary = written_temporary(target, bytes, true, new_file_mode);
    if (!temporary) return std::unexpected(std::move(temporary.error()));
    if (::rename(temporary->c_str(), target.c_str()) != 0) {
        const int failed = errno;
        ::unlink(temporary->c_str());
        return std::unexpected(replace_failed(target, failed));
    }
    sync_folder(target);
    return {};
}

std::expected<fs::path, AppError> write_new_file_safely(
    const std::function<fs::path(std::uint64_t)>& candidate, std::string_view bytes) {
    const fs::path first = candidate(0);
    auto temporary = written_temporary(first, bytes, false, kSharedFileMode);
    if (!temporary) return std::unexpected(std::move(temporary.error()));
    for (std::uint64_t attempt = 0;; ++attempt) {
        const fs::path target = attempt == 0 ? first : candidate(attempt);
        if (anything_at(target)) continue;
        const int failed = place_without_replacing(*temporary, target);
        if (failed == EEXIST) continue;
        if (failed != 0) {
            ::unlink(temporary->c_str());
            return std::unexpected(replace_failed(target, failed));
        }
        sync_folder(target);
        return target;
    }
}

}  // namespace velkora
