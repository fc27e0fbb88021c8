#include "velkora-app-base/files.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <string_view>
#include <system_error>

#include "velkora-app-base/text.hpp"

namespace velkora {
namespace {

std::string system_text(int error) { return std::system_category().message(error); }

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The folders of the system's own files: their "regular" files are views of the kernel, some of
// which block or never end.
constexpr std::string_view kSystemFolders[] = {"/proc/", "/sys/", "/dev/"};

// Whether the opened file lies in one of the system's folders or on one of its file systems, by
// what the descriptor leads to (links and relative paths resolved).
bool is_system_file(int fd) {
    struct statfs system {};
    if (::fstatfs(fd, &system) == 0) {
        switch (static_cast<unsigned long>(system.f_type)) {
            case PROC_SUPER_MAGIC:
            case SYSFS_MAGIC:
            case DEBUGFS_MAGIC:
            case TRACEFS_MAGIC:
            case SECURITYFS_MAGIC:
            case CGROUP_SUPER_MAGIC:
            case CGROUP2_SUPER_MAGIC: return true;
            default: break;
        }
    }
    char target[PATH_MAX + 1] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, PATH_MAX);
    if (n <= 0) return false;
    const std::string_view where(target, static_cast<std::size_t>(n));
    for (const std::string_view folder : kSystemFolders)
        if (where.starts_with(folder)) return true;
    return false;
}

}  // namespace

FileIdentity file_identity_of(const struct ::stat& info) {
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                        static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

std::string system_error_text(int error) {
    switch (error) {
        case ENOSPC: return "на диске нет места";
        case EDQUOT: return "исчерпана квота на диске";
        case EACCES: return "нет прав доступа";
        case EPERM: return "действие не разрешено";
        case EROFS: return "диск доступен только для чтения";
        case ENOENT: return "нет такого файла или папки";
        case ENOTDIR: return "часть пути — не папка";
        case EISDIR: return "это папка";
        case ENAMETOOLONG: return "слишком длинное имя";
        case EEXIST: return "файл уже существует";
        case EMFILE:
        case ENFILE: return "открыто слишком много файлов";
        case EIO: return "ошибка ввода-вывода";
        case ELOOP: return "слишком много ссылок подряд";
        case ENXIO: return "нет такого устройства или адреса";
        case ENODEV: return "нет такого устройства";
        case EBUSY: return "устройство или файл заняты";
        case ETXTBSY: return "файл занят";
        default: return system_text(error);
    }
}

AppError with_system_detail(AppError error, int system_error) {
    return std::move(error).with_log_detail(system_text(system_error));
}

namespace {

// Why a regular file could not be read: nothing there, not a regular file (or one with nothing
// to read without waiting), larger than the limit, or the system's error.
struct ReadFailure {
    enum class Kind { Missing, NotRegular, TooLarge, System } kind;
    int error = 0;
};

// The bytes of the regular file `path` leads to, at most `limit` of them. Opened and read
// without waiting: a pipe with no writer would block the open itself, and a file of the system
// that looks regular may have nothing to read until some event. What it is is checked on the
// opened descriptor, so that nothing can be swapped in between the check and the read.
std::expected<std::string, ReadFailure> read_regular_file(const std::filesystem::path& path, std::uint64_t limit,
                                                          FileIdentity* identity) {
    using Kind = ReadFailure::Kind;
    const auto failure = [](Kind kind, int error = 0) { return std::unexpected(ReadFailure{kind, error}); };
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) {
        const int error = errno;
        if (error == ENOENT) return failure(Kind::Missing, error);
        // A socket cannot be opened at all; it is no file to read either.
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return failure(Kind::NotRegular);
        return failure(Kind::System, error);
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return failure(Kind::System, errno);
    if (!S_ISREG(info.st_mode) || is_system_file(file.fd)) return failure(Kind::NotRegular);
    if (identity != nullptr) *identity = file_identity_of(info);
    if (static_cast<std::uint64_t>(info.st_size) > limit) return failure(Kind::TooLarge);

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return failure(Kind::NotRegular);
        if (n < 0) return failure(Kind::System, errno);
        if (n == 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) > limit) return failure(Kind::TooLarge);
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

}  // namespace

std::expected<std::string, AppError> read_document_file(const std::filesystem::path& path, FileIdentity* identity) {
    auto bytes = read_regular_file(path, kMaxDocumentFileBytes, identity);
    if (bytes) return std::move(*bytes);
    const std::string name = file_name_text(path);
    switch (bytes.error().kind) {
        case ReadFailure::Kind::Missing: return std::unexpected(AppError::of(ErrorKind::FileNotFound, path_text(path)));
        case ReadFailure::Kind::NotRegular: return std::unexpected(AppError::of(ErrorKind::NotRegularFile, name));
        case ReadFailure::Kind::TooLarge:
            return std::unexpected(AppError::of(ErrorKind::FileTooLarge, name, kMaxDocumentFileBytes >> 20));
        case ReadFailure::Kind::System: break;
    }
    const int error = bytes.error().error;
    return std::unexpected(
        with_system_detail(AppError::of(ErrorKind::FileUnreadable, system_error_text(error)), error));
}

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
    auto bytes = read_regular_file(path, max_bytes, nullptr);
    if (bytes) return std::move(*bytes);
    switch (bytes.error().kind) {
        case ReadFailure::Kind::NotRegular: return std::unexpected(std::make_error_code(std::errc::invalid_argument));
        case ReadFailure::Kind::TooLarge: return std::unexpected(std::make_error_code(std::errc::file_too_large));
        default: return std::unexpected(std::error_code(bytes.error().error, std::system_category()));
    }
}

std::string read_failure_text(const std::error_code& error) {
    if (error == std::errc::invalid_argument) return "это не обычный файл";
    if (error == std::errc::file_too_large) return "файл слишком велик";
    return system_error_text(error.value());
}

std::expected<std::string, std::error_code> read_system_view(const std::filesystem::path& path) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(std::error_code(errno, std::system_category()));
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

std::expected<void, std::error_code> write_file_directly(const std::filesystem::path& path, std::string_view bytes) {
    // Opened without waiting for a pipe's reader, and written only when it is a regular file.
    Fd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644)};
    if (file.fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return std::unexpected(std::error_code(errno, std::system_category()));
    if (!S_ISREG(info.st_mode) || is_system_file(file.fd))
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    while (!bytes.empty()) {
        const ssize_t n = ::write(file.fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(std::error_code(errno, std::system_category()));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) return std::unexpected(std::error_code(errno, std::system_category()));
    return {};
}

}  // namespace velkora
