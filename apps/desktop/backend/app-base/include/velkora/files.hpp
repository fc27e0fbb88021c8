#pragma once
// Whole-file reads and direct writes of small files, and the safe writer. The reads and direct
// writes answer the system's own text, for the caller to put into its error.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "velkora/errors/app_error.hpp"

namespace velkora {

// Permission bits of new files: readable by all, or only by their owner (and new folders).
inline constexpr unsigned kSharedFileMode = 0666;
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kPrivateFolderMode = 0700;

// The file's bytes, or the system's error text.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// Writes `bytes` to `path`, creating it or replacing its content, with no temporary file. For
// small state files only; documents go through the safe writer. Error: the system's text.
std::expected<void, std::string> write_file_directly(const std::filesystem::path& path,
                                                     std::string_view bytes);

// Writes `bytes` to `target` so that the target is, at every moment, either the complete old
// file or the complete new one. The bytes go to a new temporary file beside the target, named
// "." + the target's file name ("velkora" without one) + "." + random hex + ".velkora-tmp" and
// created exclusively without following a link there; it gets the permission bits of an
// existing target, is flushed to the disk and renamed over the target, and the folder is synced
// after. The temporary file is removed on every failure. Errors: CannotWrite when the temporary
// file cannot be made or written (the target is untouched), CannotReplace when the rename
// fails; both with the target path and the system's text. A new target gets `new_file_mode`
// (less the umask); kPrivateFileMode keeps files that may hold credentials to their owner.
std::expected<void, AppError> write_file_safely(const std::filesystem::path& target,
                                                   std::string_view bytes,
                                                   unsigned new_file_mode = kSharedFileMode);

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

// The ending of every temporary file of the safe writer.
inline constexpr std::string_view kSafeWriteSuffix = ".velkora-tmp";

}  // namespace velkora
