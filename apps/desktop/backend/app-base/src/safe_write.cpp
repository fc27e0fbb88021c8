// The safe writer of documents, exports and reports.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-app-base/text.hpp"

namespace velkora {
namespace {

namespace fs = std::filesystem;

// Names already taken in the folder are tried again with new random bytes this many times.
constexpr int kTemporaryNameAttempts = 8;

// Links followed from the target before it is refused, as the system itself counts them.
constexpr int kMaxLinksFollowed = 40;

// Random hex digits in a temporary name, and how old a temporary file of an interrupted write
// must be before a later write into its folder removes it.
constexpr std::size_t kTemporaryHexDigits = 16;
constexpr std::chrono::seconds kStaleTemporaryAge{60};

// Threads that flush the new files of a folder at once (the one writing them among them).
constexpr std::size_t kFlushingThreads = 16;

// The buffer of a rewrite in place, which copies the temporary file over the target.
constexpr std::size_t kCopyBufferSize = 1 << 16;

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int value) : fd(value) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

AppError system_failure(ErrorKind kind, const fs::path& target, int error) {
    return with_system_detail(AppError::of(kind, path_text(target), system_error_text(error)), error);
}

AppError write_failed(const fs::path& target, int error) {
    return system_failure(ErrorKind::CannotWrite, target, error);
}

AppError replace_failed(const fs::path& target, int error) {
    return system_failure(ErrorKind::CannotReplace, target, error);
}

// The file the target leads to: symbolic links followed one by one, a relative one from the
// folder of the link. A dangling link gives the path it names. Sets `error` to ELOOP past the
// limit, or to the lstat failure other than a missing file.
fs::path followed_target(const fs::path& target, int& error) {
    fs::path path = target;
    for (int followed = 0; followed <= kMaxLinksFollowed; ++followed) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT) error = errno;
            return path;
        }
        if (!S_ISLNK(info.st_mode)) return path;
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) {
            error = errno;
            return path;
        }
        link.resize(static_cast<std::size_t>(n));
        const fs::path next(link);
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    error = ELOOP;
    return path;
}

fs::path folder_of(const fs::path& target) {
    return target.parent_path().empty() ? fs::path(".") : target.parent_path();
}

// The longest prefix of `text` of at most `bytes` bytes that does not cut a UTF-8 sequence.
std::string utf8_prefix(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string temporary_name(const fs::path& target) {
    const fs::path name = target.filename();
    std::string base = name.empty() ? std::string("velkora") : name.string();
    const long limit = ::pathconf(folder_of(target).c_str(), _PC_NAME_MAX);
    const std::size_t name_max = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    const std::size_t added = 2 + kTemporaryHexDigits + kSafeWriteSuffix.size();
    base = utf8_prefix(base, name_max > added ? name_max - added : 1);
    std::string hex;
    std::array<unsigned char, kTemporaryHexDigits / 2> random{};
    if (::getrandom(random.data(), random.size(), 0) == static_cast<ssize_t>(random.size())) {
        for (const unsigned char byte : random) hex += fmt::format("{:02x}", byte);
    } else {
        hex = fmt::format("{:016x}", static_cast<unsigned>(::getpid()));
    }
    return fmt::format(".{}.{}{}", base, hex, kSafeWriteSuffix);
}

// Whether `name` is one this writer gives its temporary files.
bool is_temporary_name(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(kSafeWriteSuffix)) return false;
    name.remove_suffix(kSafeWriteSuffix.size());
    if (name.size() < kTemporaryHexDigits + 3) return false;
    const std::string_view hex = name.substr(name.size() - kTemporaryHexDigits);
    if (name[name.size() - kTemporaryHexDigits - 1] != '.') return false;
    return hex.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Removes the temporary files of this writer that a killed write left in the folder: only our
// own names, only regular files of this user, only those older than a minute (a write under way
// in another process refreshes its file's time as it writes). Best effort.
void remove_stale_temporaries(const fs::path& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return;
    const auto now = std::chrono::system_clock::now();
    while (const dirent* entry = ::readdir(listing)) {
        if (!is_temporary_name(entry->d_name)) continue;
        struct stat info {};
        if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
        const auto modified = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
        if (now - modified < kStaleTemporaryAge) continue;
        ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
}

// Creates the temporary file exclusively, never through a link. Sets `error` on failure.
int create_temporary(const fs::path& target, unsigned mode, fs::path& temporary, int& error) {
    const fs::path folder = target.parent_path();
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temporary = folder / temporary_name(target);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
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

// Gives the file the owner, group and permission bits of the file it replaces (`existing`),
// and flushes it to the disk; closes `fd`. The owner and group stay the writer's where the system
// refuses them (only root may give a file away); the permission bits are set after, since a
// change of owner clears the set-user-ID bits.
int finish_temporary(int fd, const struct stat* existing) {
    int error = 0;
    if (existing != nullptr) {
        if (::fchown(fd, existing->st_uid, existing->st_gid) != 0)
            static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), existing->st_gid) == 0);
        if (::fchmod(fd, existing->st_mode & 07777) != 0) error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

// Best effort: the rename is on the disk once the folder is synced.
void sync_folder(const fs::path& target) {
    const int fd = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Makes the temporary file beside `target` and fills it with what `content` hands on; on
// failure it is gone again. A piece that cannot be written stops the writing with CannotWrite;
// an error of `content` itself is answered as it is.
std::expected<fs::path, AppError> written_temporary(const fs::path& target, const FileContent& content,
                                                    const struct stat* existing, unsigned mode) {
    remove_stale_temporaries(folder_of(target));
    fs::path temporary;
    int error = 0;
    const int fd = create_temporary(target, mode, temporary, error);
    if (fd < 0) return std::unexpected(write_failed(target, error));
    const PieceWriter write = [fd, &error](std::string_view piece) {
        if (error == 0) error = write_all(fd, piece);
        return error == 0;
    };
    auto made = content(write);
    if (made && error == 0) {
        error = finish_temporary(fd, existing);
    } else {
        ::close(fd);
    }
    if (!made || error != 0) {
        ::unlink(temporary.c_str());
        return std::unexpected(error != 0 ? write_failed(target, error) : std::move(made.error()));
    }
    return temporary;
}

// The whole content of the open file, read from its start. 0 or the error.
int read_whole(int fd, std::string& bytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return errno;
    try {
        bytes.resize(static_cast<std::size_t>(info.st_size));
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return 0;
}

// Copies the whole of `source` over the start of `file`. 0 or the error.
int copy_over(int source, int file) {
    if (::lseek(file, 0, SEEK_SET) != 0) return errno;
    std::vector<char> buffer(kCopyBufferSize);
    for (;;) {
        const ssize_t n = ::read(source, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (const int failed = write_all(file, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            failed != 0)
            return failed;
    }
}

// Puts the file's old content back after a rewrite in place stopped part-way: the blocks it
// needs are its own already, so this is written where the new bytes could not be. Best effort.
void put_back(int file, const std::string& original) {
    if (::lseek(file, 0, SEEK_SET) != 0) return;
    if (write_all(file, original) != 0) return;
    if (::ftruncate(file, static_cast<off_t>(original.size())) != 0) return;
    ::fsync(file);
}

// Rewrites the file at `target` in place with the content of `temporary`, through every one of
// its hard links. The disk space of the new size is reserved on the target first, so that a
// disk without room for it refuses the save before a byte of the file changes; the old content
// is kept in memory and written back should the copy, the cut to the new size or the flush fail
// all the same. 0 or the error.
int rewrite_in_place(const fs::path& target, const fs::path& temporary) {
    Fd source(::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (source.fd < 0) return errno;
    struct stat incoming {};
    if (::fstat(source.fd, &incoming) != 0) return errno;
    Fd file(::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (file.fd < 0) return errno;
    std::string original;
    if (const int failed = read_whole(file.fd, original); failed != 0) return failed;
    if (incoming.st_size > 0)
        if (const int failed = ::posix_fallocate(file.fd, 0, incoming.st_size); failed != 0) {
            // A reservation that failed part-way may have lengthened the file; its bytes are untouched.
            [[maybe_unused]] const int cut = ::ftruncate(file.fd, static_cast<off_t>(original.size()));
            return failed;
        }
    int failed = copy_over(source.fd, file.fd);
    if (failed == 0 && ::ftruncate(file.fd, incoming.st_size) != 0) failed = errno;
    if (failed == 0 && ::fsync(file.fd) != 0) failed = errno;
    if (failed != 0) {
        put_back(file.fd, original);
        return failed;
    }
    const int fd = file.fd;
    file.fd = -1;
    return ::close(fd) != 0 ? errno : 0;
}

FileContent whole(std::string_view bytes) {
    return [bytes](const PieceWriter& write) -> std::expected<void, AppError> {
        write(bytes);
        return {};
    };
}

// Puts the temporary file in at `target` unless something is there: 0, EEXIST, or the error.
// A file system without an exclusive rename gets a hard link and the temporary name removed.
int place_without_replacing(const fs::path& temporary, const fs::path& target) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(temporary.c_str(), target.c_str()) != 0) return errno;
    ::unlink(temporary.c_str());
    return 0;
}

bool anything_at(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// Puts the flushed temporary file in at the first candidate where nothing is, and answers it;
// the folder is not synced. On failure the temporary file is removed.
std::expected<fs::path, AppError> place_new_file(const std::function<fs::path(std::uint64_t)>& candidate,
                                                 const fs::path& temporary) {
    for (std::uint64_t attempt = 0;; ++attempt) {
        const fs::path target = candidate(attempt);
        if (anything_at(target)) continue;
        const int failed = place_without_replacing(temporary, target);
        if (failed == EEXIST) continue;
        if (failed != 0) {
            ::unlink(temporary.c_str());
            return std::unexpected(replace_failed(target, failed));
        }
        return target;
    }
}

// The refusals of what is at the target (`info`, none when nothing is there): not a regular
// file, not writable for its owner, or not what the write expects to replace.
std::optional<AppError> refusal_of(const fs::path& target, const struct stat* info, const SafeWriteOptions& options) {
    if (info == nullptr) return std::nullopt;
    if (!S_ISREG(info->st_mode)) return AppError::of(ErrorKind::NotRegularFile, file_name_text(target));
    if ((info->st_mode & S_IWUSR) == 0) return AppError::of(ErrorKind::ReadOnlyFile, file_name_text(target));
    if (options.expected_missing) return AppError::of(ErrorKind::AppearedOnDisk, file_name_text(target));
    if (options.expected && file_identity_of(*info) != *options.expected)
        return AppError::of(ErrorKind::ChangedOnDisk, file_name_text(target));
    return std::nullopt;
}

// An exclusive advisory lock of a folder, held while it lives: every safe write into the folder,
// from this process or another, takes it for its whole write and rename. A folder that cannot be
// opened or locked (no read permission, a file system without such locks) is written unlocked.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_.fd < 0) return;
        while (::flock(fd_.fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }

private:
    Fd fd_;
};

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

std::optional<FileIdentity> file_identity(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return file_identity_of(info);
}

std::expected<FileIdentity, AppError> write_file_safely(const fs::path& target, std::string_view bytes,
                                                        const SafeWriteOptions& options) {
    return write_file_safely_in_pieces(target, whole(bytes), options);
}

std::expected<FileIdentity, AppError> write_file_safely_in_pieces(const fs::path& requested, const FileContent& content,
                                                                  const SafeWriteOptions& options) {
    int link_error = 0;
    const fs::path target = followed_target(requested, link_error);
    if (link_error != 0) return std::unexpected(write_failed(requested, link_error));

    // Writes into the folder from this and every other process wait here, so that what is found
    // at the target now is what the rename replaces, unless a program that takes no such lock
    // changes it meanwhile: the file is looked at again before the rename.
    const FolderLock held(folder_of(target));
    struct stat before {};
    const bool exists = ::stat(target.c_str(), &before) == 0;
    if (auto refused = refusal_of(target, exists ? &before : nullptr, options))
        return std::unexpected(std::move(*refused));
    VELKORA_TRY(auto temporary, written_temporary(target, content, exists ? &before : nullptr, options.new_file_mode));
    const auto give_up = [&](AppError error) {
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(error));
    };

    struct stat now {};
    const bool still_there = ::stat(target.c_str(), &now) == 0;
    if (auto refused = refusal_of(target, still_there ? &now : nullptr, options)) return give_up(std::move(*refused));
    if (still_there && now.st_nlink > 1) {
        if (const int failed = rewrite_in_place(target, temporary); failed != 0)
            return give_up(replace_failed(target, failed));
        ::unlink(temporary.c_str());
    } else if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return give_up(replace_failed(target, errno));
    }
    sync_folder(target);
    struct stat after {};
    if (::stat(target.c_str(), &after) != 0) return FileIdentity{};
    return file_identity_of(after);
}

std::expected<fs::path, AppError> write_new_file_safely(const std::function<fs::path(std::uint64_t)>& candidate,
                                                        std::string_view bytes) {
    VELKORA_TRY(auto temporary, written_temporary(candidate(0), whole(bytes), nullptr, kSharedFileMode));
    auto placed = place_new_file(candidate, temporary);
    if (placed) sync_folder(*placed);
    return placed;
}

NewFilesWriter::~NewFilesWriter() {
    discard_waiting();
    sync_placed_folder();
}

std::expected<void, AppError> NewFilesWriter::add(Candidate candidate, std::string_view bytes) {
    if (waiting_.size() >= kNewFilesAtOnce)
        if (auto placed = place_waiting(); !placed) return placed;
    const fs::path first = candidate(0);
    if (!folder_cleaned_) remove_stale_temporaries(folder_of(first));
    folder_cleaned_ = true;
    Waiting file{std::move(candidate), {}, -1};
    int error = 0;
    file.fd = create_temporary(first, kSharedFileMode, file.temporary, error);
    if (file.fd < 0) return std::unexpected(write_failed(first, error));
    if ((error = write_all(file.fd, bytes)) != 0) {
        ::close(file.fd);
        ::unlink(file.temporary.c_str());
        return std::unexpected(write_failed(first, error));
    }
    // The disk starts on it now; the flush before it is put in place then seldom waits.
    ::sync_file_range(file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    waiting_.push_back(std::move(file));
    return {};
}

std::expected<void, AppError> NewFilesWriter::finish() {
    auto placed = place_waiting();
    sync_placed_folder();
    return placed;
}

std::expected<void, AppError> NewFilesWriter::place_waiting() {
    const std::vector<int> flushed = flush_waiting();
    std::optional<AppError> failure;
    for (std::size_t i = 0; i < waiting_.size() && !failure; ++i) {
        Waiting& file = waiting_[i];
        if (flushed[i] != 0) {
            failure = write_failed(file.candidate(0), flushed[i]);
            continue;
        }
        auto placed = place_new_file(file.candidate, file.temporary);
        file.temporary.clear();  // in place, or removed already
        if (!placed) failure = std::move(placed.error());
        else placed_.push_back(std::move(*placed));
    }
    discard_waiting();
    if (failure) return std::unexpected(std::move(*failure));
    return {};
}

// Flushes the waiting files to the disk and closes them, several at once, so that the file
// system commits them in a few journal commits instead of one for each file. Answers each
// file's error, 0 for a file on the disk. Where no more threads can be started, fewer flush.
std::vector<int> NewFilesWriter::flush_waiting() {
    std::vector<Waiting>& files = waiting_;
    std::vector<int> errors(files.size(), 0);
    std::atomic<std::size_t> next{0};
    const auto flush_next = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            int& error = errors[i];
            error = ::fsync(files[i].fd) != 0 ? errno : 0;
            if (::close(std::exchange(files[i].fd, -1)) != 0 && error == 0) error = errno;
        }
    };
    {
        std::vector<std::jthread> helpers;
        const std::size_t count = std::min(files.size(), kFlushingThreads);
        try {
            for (std::size_t helper = 1; helper < count; ++helper) helpers.emplace_back(flush_next);
        } catch (const std::system_error&) {
        }
        flush_next();
    }
    return errors;
}

void NewFilesWriter::sync_placed_folder() {
    if (placed_.size() > synced_) sync_folder(placed_.back());
    synced_ = placed_.size();
}

void NewFilesWriter::discard_waiting() {
    for (Waiting& file : waiting_) {
        if (file.fd >= 0) ::close(file.fd);
        if (!file.temporary.empty()) ::unlink(file.temporary.c_str());
    }
    waiting_.clear();
}

}  // namespace velkora
