#pragma once
// The application log: one plain-text file for the whole run.
//
// Every component that reports something hands one finished line to log_line(), which stamps it
// with the UTC time of day ("HH:MM:SS "), writes it to standard error and appends it to
// velkora.log. log_line() is the only writer; nothing reads the log back.
//
// The file keeps within kMaxLogFileBytes: when a line would take it past that, at the start of a
// run or during one, the file becomes velkora.log.1 (replacing the one before) and a new file
// begins. A file far past the size (more than twice) leaves only its last kMaxLogFileBytes, from
// a line's start, as velkora.log.1. Two programs writing one log take turns: a program that finds
// the file renamed by the other goes on in the new one.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velkora {

// Seconds since 1970-01-01 00:00:00 UTC, fraction dropped; tests inject their own.
using LogClock = std::function<std::int64_t()>;

// Reads the system wall clock; a clock set before 1970 counts as 0.
std::int64_t system_clock_seconds();

// The shared handle of the log file. One per run, held by the application state and cloned into
// worker threads. The lock guards only the file write and is always the innermost lock.
inline constexpr std::uint64_t kMaxLogFileBytes = std::uint64_t{5} << 20;

class LogSink {
public:
    // Opens velkora.log in `folder` for appending, creating the folder with its parents and the
    // file when missing; a file already at `max_file_bytes` is put aside first. When any step
    // fails the sink logs to standard error only.
    static std::shared_ptr<LogSink> open(const std::filesystem::path& folder, LogClock clock = system_clock_seconds,
                                         int stderr_fd = 2, std::uint64_t max_file_bytes = kMaxLogFileBytes);
    // A sink that has no file: standard error only.
    static std::shared_ptr<LogSink> without_file(LogClock clock = system_clock_seconds, int stderr_fd = 2);

    LogSink(int file_fd, LogClock clock, int stderr_fd);
    ~LogSink();
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    bool has_file() const;

private:
    friend void log_line(const LogSink& sink, std::string_view text);
    friend class HeldLogLine;

    // The file's place and its size limit; a sink made without them never puts its file aside.
    void keep_within(std::filesystem::path file, std::uint64_t max_bytes);
    // With the lock held: the line into the file, which is put aside first when the line would
    // take it past its size.
    void write_to_file(const std::string& line) const;
    void put_file_aside() const;
    void write_held(const std::string& line) const;

    mutable std::mutex lock_;
    mutable int file_fd_;
    std::filesystem::path file_path_;
    std::uint64_t max_file_bytes_ = 0;
    // The size of a file that could not be put aside, from which it is measured again.
    mutable std::uint64_t unmoved_bytes_ = 0;
    LogClock clock_;
    int stderr_fd_;
    mutable bool holding_ = false;              // a place is kept for a line
    mutable std::vector<std::string> waiting_;  // the stamped lines written after it
};

using LogSinkHandle = std::shared_ptr<LogSink>;

// A place kept in the log for a line that takes a moment to make on another thread: the lines
// written after the place was taken wait, in their order and with their own time stamps, until it
// is filled, or given up by destroying it unfilled. One place at a time in a sink.
class HeldLogLine {
public:
    explicit HeldLogLine(LogSinkHandle sink);
    HeldLogLine(HeldLogLine&& other) noexcept = default;
    HeldLogLine& operator=(HeldLogLine&&) = delete;
    HeldLogLine(const HeldLogLine&) = delete;
    HeldLogLine& operator=(const HeldLogLine&) = delete;
    ~HeldLogLine();

    // Writes the line in its place, then the lines that waited for it. Called at most once.
    void write(std::string_view text);

private:
    void release(const std::string* line);

    LogSinkHandle sink_;
};

// The file name of the log inside the log folder, and of the one before it.
inline constexpr std::string_view kLogFileName = "velkora.log";
inline constexpr std::string_view kPreviousLogFileName = "velkora.log.1";

// The most bytes of a line's text: a longer one (a name or an answer from outside) is cut there,
// at a character's start, and ends in kLogCutMark.
inline constexpr std::size_t kMaxLogTextBytes = 8192;
inline constexpr std::string_view kLogCutMark = "… (обрезано)";

// "HH:MM:SS " + text + "\n" for the given seconds since 1970 (negative counts as 0), the
// control characters of the text written out (\n, \r, \t, \xNN, and \u00NN for the C1 ones):
// texts from outside (names, addresses, file names, servers' answers) stay on their line. The
// text is cut at kMaxLogTextBytes before it is written out.
std::string format_log_line(std::int64_t seconds_since_epoch, std::string_view text);

// Writes one line: time stamp, blank, text, line feed. Never fails towards the caller; callable
// from any thread. `text` has no trailing line feed.
void log_line(const LogSink& sink, std::string_view text);

}  // namespace velkora
