#include "velkora/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "velkora/text.hpp"

namespace velkora {
namespace {

std::string system_text(int error) { return std::system_category().message(error); }

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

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
        default: return system_text(error);
    }
}

AppError with_system_detail(AppError error, int system_error) {
    return std::move(error).with_log_detail(system_text(system_error));
}

std::expected<std::string, AppError> read_document_file(const std::filesystem::path& path,
                                                          FileIdentity* identity) {
    const std::string name = file_name_text(path);
    // Opened without waiting: a pipe with no writer would block the open itself.
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) {
        const int error = errno;
        if (error == ENOENT) return std::unexpected(AppError::of(ErrorKind::FileNotFound, path_text(path)));
        return std::unexpected(
            with_system_detail(AppError::of(ErrorKind::FileUnreadable, system_error_text(error)), error));
    }
    struct stat info{};
    if (::fstat(file.fd, &info) != 0) {
        const int error = errno;
        return std::unexpected(
            with_system_detail(AppError::of(ErrorKind::FileUnreadable, system_error_text(error)), error));
    }
    if (!S_ISREG(info.st_mode)) return std::unexpected(AppError::of(ErrorKind::NotRegularFile, name));
    if (identity != nullptr) {
        *identity = file_identity_of(info);
    }
    const auto too_large = [&] {
        return std::unexpected(AppError::of(ErrorKind::FileTooLarge, name, kMaxDocumentFileBytes >> 20));
    };
    if (static_cast<std::uint64_t>(info.st_size) > kMaxDocumentFileBytes) return too_large();
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags >= 0) ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            return std::unexpected(
                with_system_detail(AppError::of(ErrorKind::FileUnreadable, system_error_text(error)), error));
        }
        if (n == 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxDocumentFileBytes) return too_large();
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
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
    Fd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
    if (file.fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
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
