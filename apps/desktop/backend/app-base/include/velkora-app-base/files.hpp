#pragma once
// Whole-file reads and direct writes of small files, and the safe writer. The reads and direct
// writes answer the system's own error, for the caller to put into its error.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "velkora-app-base/errors/app_error.hpp"

struct stat;

namespace velkora {

// Permission bits of new files: readable by all, or only by their owner (and new folders).
inline constexpr unsigned kSharedFileMode = 0666;
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kPrivateFolderMode = 0700;

// The most bytes of a settings or state file the program reads for itself.
inline constexpr std::uint64_t kMaxStateFileBytes = std::uint64_t{64} << 20;

// The bytes of a file the program reads for itself (settings, state, chats, policies): read as
// documents are (see read_document_file), within `max_bytes`. Errors: the system's error code,
// invalid_argument for what is not a regular file or has nothing to read without waiting,
// file_too_large past the limit.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path,
                                                      std::uint64_t max_bytes = kMaxStateFileBytes);

// Why read_file failed, as a Russian sentence: "это не обычный файл", "файл слишком велик" or
// system_error_text.
std::string read_failure_text(const std::error_code& error);

// The bytes of a view of the kernel (a file under /proc), read to its end. Error: the system's.
std::expected<std::string, std::error_code> read_system_view(const std::filesystem::path& path);

// Which file a path leads to and how it stood when it was read or written last: a file that
// another program replaced or changed since has another inode, size or modification time.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file `path` leads to (links followed); none when nothing is there or it
// cannot be read. file_identity_of: that of what stat or fstat found.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);
FileIdentity file_identity_of(const struct ::stat& info);

// The most bytes of a file opened as a document, a picture or a compared source.
inline constexpr std::uint64_t kMaxDocumentFileBytes = std::uint64_t{2} << 30;

// The bytes of a file opened as a document: a regular file (a link is followed) of at most
// kMaxDocumentFileBytes, opened and read without waiting on a pipe or a device, and checked by
// what the opened descriptor leads to. Errors: FileNotFound (the path) when nothing is there;
// NotRegularFile (the file name) for a folder, device, pipe or socket, for a file of the system
// (under /proc, /sys or /dev, or on the file systems that serve them) and for one that has
// nothing to read without waiting; FileTooLarge (the file name, the limit in MiB), also for a file that grows past the
// limit while it is read; FileUnreadable with system_error_text otherwise. `identity`, when
// given, receives the identity of the file read.
std::expected<std::string, AppError> read_document_file(const std::filesystem::path& path,
                                                        FileIdentity* identity = nullptr);

// A system error (errno) in Russian for the common ones (no space, no permission, a read-only
// disk, no such file, a folder, a name too long, a file that exists, too many open files), the
// system's own text for the others. The system's English text goes with the error as its log
// detail (with_system_detail).
std::string system_error_text(int error);
AppError with_system_detail(AppError error, int system_error);

// Writes `bytes` to `path`, creating it or replacing its content, with no temporary file. For
// small state files only; documents go through the safe writer. Error: the system's error code.
std::expected<void, std::error_code> write_file_directly(const std::filesystem::path& path, std::string_view bytes);

// What a replacing write checks first, and how it makes a new file.
struct SafeWriteOptions {
    // The file the target must still be (the one a document was opened from or saved to last,
    // or the one found there when the save was asked for); none: whatever is there is replaced.
    // A target that is gone meanwhile is written anew.
    std::optional<FileIdentity> expected;
    // The permission bits of a new target (less the umask); kPrivateFileMode keeps files that may
    // hold credentials to their owner.
    unsigned new_file_mode = kSharedFileMode;
    // Nothing may be at the target: nothing was there when the save was asked for.
    bool expected_missing = false;
};

// A replacing write of a file that only its owner may read (settings, chats, the installation).
inline const SafeWriteOptions kPrivateFileWrite{std::nullopt, kPrivateFileMode, false};

// Writes `bytes` to `target` so that the target is, at every moment, either the complete old
// file or the complete new one, and answers the identity of the written file.
//
// A symbolic link is followed to the file it leads to (a dangling one to the file it names),
// which is what gets written; the link stays. An existing target must be a regular file that its
// owner may write. The bytes go to a new temporary file beside it, named "." + the target's file
// name ("velkora" without one, shortened to keep the whole name within the folder's name limit)
// + "." + 16 random hex digits + ".velkora-tmp", created exclusively without following a link;
// it takes an existing target's owner and group where the system allows it and its permission
// bits (a new target gets `new_file_mode` less the umask), and is flushed to the disk. Then it is
// renamed over the target and the folder synced; a target with more than one hard link is
// instead rewritten in place from the complete temporary file, so that every name of it shows
// the new file, and the temporary file removed. Temporary
// files of this writer that an interrupted write left in the folder more than a minute ago are
// removed first. The whole write, from the first look at the target to the rename, holds an
// exclusive advisory lock of the target's folder (flock), so that writes into one folder from
// this process and from others wait for one another and each finds what the one before put
// there; the target is looked at once more before the rename, for programs that take no lock.
//
// Errors, all with nothing written: NotRegularFile (the file name) for a folder, device, pipe or
// socket; ReadOnlyFile (the file name) when the owner may not write it; ChangedOnDisk (the file
// name) when it is no longer the expected file; AppearedOnDisk (the file name) when something
// is there where nothing was expected; CannotWrite when the temporary file cannot be
// made or written, CannotReplace when the rename or the rewrite in place fails, both with the
// target path and system_error_text (the system's own text as the log detail). The temporary
// file is removed on every failure.
std::expected<FileIdentity, AppError> write_file_safely(const std::filesystem::path& target, std::string_view bytes,
                                                        const SafeWriteOptions& options = {});

// Takes the next piece of a file being written; false once a piece could not be written, after
// which the rest need not be handed on.
using PieceWriter = std::function<bool(std::string_view piece)>;
// Makes a file's bytes, handing them to the writer in order; an error stops the file.
using FileContent = std::function<std::expected<void, AppError>(const PieceWriter& write)>;

// write_file_safely with the bytes made by `content` while the temporary file is written, so
// that they are never held whole: everything above holds, the refusals of the target come
// before `content` is asked, and a target with more than one hard link is rewritten from the
// temporary file. Errors: those of write_file_safely; an error `content` answers, as it is,
// with nothing written. A piece that could not be written gives CannotWrite even when `content`
// answers an error after it.
std::expected<FileIdentity, AppError> write_file_safely_in_pieces(const std::filesystem::path& target,
                                                                  const FileContent& content,
                                                                  const SafeWriteOptions& options = {});

// Creates `folder` and every missing folder above it with `mode` (less the umask); folders that
// exist are left as they are. Error: the system's error code.
std::expected<void, std::error_code> make_folders(const std::filesystem::path& folder, unsigned mode);

// Writes `bytes` to a new file at the first of candidate(0), candidate(1), … (all in one folder)
// at which nothing exists, file, folder or dangling link, and answers that path. It never replaces
// anything: the temporary file (named after candidate(0), made and filled as above, with a new
// file's permission bits) is put in place by an exclusive rename, and a name taken meanwhile
// sends it on to the next candidate.
// Errors: CannotWrite with candidate(0) as above, CannotReplace with the candidate at which
// putting it in place failed; the temporary file is removed.
std::expected<std::filesystem::path, AppError> write_new_file_safely(
    const std::function<std::filesystem::path(std::uint64_t)>& candidate, std::string_view bytes);

// New files for one folder, each written as write_new_file_safely writes it, with fewer waits for
// the disk: the bytes of a file go to its temporary file when it is added, and the disk starts
// writing them; every kNewFilesAtOnce files, and at finish(), the waiting ones are flushed to the
// disk together (several at once, each before it takes its name) and put in place in the order
// they were added. The folder is synced once, at finish() or when the writer goes. Temporary
// files not put in place are removed when the writer goes.
class NewFilesWriter {
public:
    using Candidate = std::function<std::filesystem::path(std::uint64_t)>;
    static constexpr std::size_t kNewFilesAtOnce = 64;

    NewFilesWriter() = default;
    ~NewFilesWriter();
    NewFilesWriter(const NewFilesWriter&) = delete;
    NewFilesWriter& operator=(const NewFilesWriter&) = delete;

    // Writes the temporary file of a new file at the first free one of `candidate`(0), (1), …;
    // may put the files added before it in place. Errors: those of write_new_file_safely.
    std::expected<void, AppError> add(Candidate candidate, std::string_view bytes);
    // Puts the waiting files in place. Errors: those of write_new_file_safely; the files put in
    // place before the failure stay, the others are removed.
    std::expected<void, AppError> finish();
    // The files put in place so far, in the order they were added.
    const std::vector<std::filesystem::path>& placed() const { return placed_; }

private:
    struct Waiting {
        Candidate candidate;
        std::filesystem::path temporary;
        int fd = -1;
    };
    std::expected<void, AppError> place_waiting();
    std::vector<int> flush_waiting();
    void discard_waiting();
    void sync_placed_folder();

    std::vector<Waiting> waiting_;
    std::vector<std::filesystem::path> placed_;
    bool folder_cleaned_ = false;
    std::size_t synced_ = 0;  // the first files of placed_, whose names the folder holds on the disk
};

// The ending of every temporary file of the safe writer.
inline constexpr std::string_view kSafeWriteSuffix = ".velkora-tmp";

}  // namespace velkora
