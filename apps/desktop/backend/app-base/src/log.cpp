#include "velkora-app-base/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace velkora {
namespace {

// Writes all of `bytes`, retrying interrupted and partial writes. Any other failure, or a write
// that reports zero bytes, drops the rest silently.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void append_two_digits(std::string& out, std::int64_t value) {
    out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Appends `text` with its control characters written out: a line feed, carriage return and tab
// as \n, \r and \t, the other C0 controls and DEL as \xNN, the C1 controls as \u00NN, so that
// a name or a server's text can neither start a line of its own nor move the cursor of a
// terminal that shows the log.
void append_escaped(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80) {
            const auto c1 = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out.push_back(kHexDigits[c1 >> 4]);
            out.push_back(kHexDigits[c1 & 0xF]);
            continue;
        }
        if (byte >= 0x20 && byte != 0x7F) {
            out.push_back(static_cast<char>(byte));
            continue;
        }
        switch (byte) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\x";
                out.push_back(kHexDigits[byte >> 4]);
                out.push_back(kHexDigits[byte & 0xF]);
        }
    }
}

// Opens the log file for appending without waiting for a pipe's reader; anything but a regular
// file (a pipe, a device, a folder) is no log file: -1.
int open_log_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The size of what the descriptor leads to; 0 when it cannot be looked at.
std::uint64_t size_of(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// Whether the descriptor still leads to the file of that name.
bool is_file_at(int fd, const std::filesystem::path& path) {
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// The last `keep` bytes of the file of `size` bytes, from the first line start within them (all
// of them when they hold no line break); empty when it cannot be read.
std::string tail_of(const std::filesystem::path& path, std::uint64_t size, std::uint64_t keep) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return {};
    std::string tail(static_cast<std::size_t>(keep), '\0');
    std::size_t read = 0;
    while (read < tail.size()) {
        const ssize_t n = ::pread(fd, tail.data() + read, tail.size() - read, static_cast<off_t>(size - keep + read));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        read += static_cast<std::size_t>(n);
    }
    ::close(fd);
    tail.resize(read);
    const std::size_t line_start = tail.find('\n');
    if (line_start != std::string::npos && line_start + 1 < tail.size()) tail.erase(0, line_start + 1);
    return tail;
}

// Replaces `previous` with the last `keep` bytes of the file at `path`, which then goes.
void keep_only_tail(const std::filesystem::path& path, std::uint64_t size, std::uint64_t keep,
                    const std::filesystem::path& previous) {
    const std::string tail = tail_of(path, size, keep);
    const int fd = ::open(previous.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0644);
    if (fd >= 0) {
        write_all(fd, tail);
        ::close(fd);
    }
    ::unlink(path.c_str());
}

}  // namespace

std::int64_t system_clock_seconds() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    return seconds < 0 ? 0 : seconds;
}

std::string format_log_line(std::int64_t seconds, std::string_view text) {
    if (seconds < 0) seconds = 0;
    std::string line;
    line.reserve(std::min(text.size(), kMaxLogTextBytes) + 32);
    append_two_digits(line, (seconds / 3600) % 24);
    line.push_back(':');
    append_two_digits(line, (seconds / 60) % 60);
    line.push_back(':');
    append_two_digits(line, seconds % 60);
    line.push_back(' ');
    if (text.size() <= kMaxLogTextBytes) {
        append_escaped(line, text);
    } else {
        std::size_t cut = kMaxLogTextBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        append_escaped(line, text.substr(0, cut));
        line += kLogCutMark;
    }
    line.push_back('\n');
    return line;
}

LogSink::LogSink(int file_fd, LogClock clock, int stderr_fd)
    : file_fd_(file_fd), clock_(std::move(clock)), stderr_fd_(stderr_fd) {}

LogSink::~LogSink() {
    if (file_fd_ >= 0) ::close(file_fd_);
}

std::shared_ptr<LogSink> LogSink::open(const std::filesystem::path& folder, LogClock clock, int stderr_fd,
                                       std::uint64_t max_file_bytes) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto path = folder / kLogFileName;
    const int fd = ec ? -1 : open_log_file(path);
    auto sink = std::make_shared<LogSink>(fd, std::move(clock), stderr_fd);
    if (fd >= 0) sink->keep_within(path, max_file_bytes);
    return sink;
}

bool LogSink::has_file() const {
    std::lock_guard guard(lock_);
    return file_fd_ >= 0;
}

void LogSink::keep_within(std::filesystem::path file, std::uint64_t max_bytes) {
    std::lock_guard guard(lock_);
    file_path_ = std::move(file);
    max_file_bytes_ = max_bytes;
    if (max_file_bytes_ > 0 && size_of(file_fd_) >= max_file_bytes_) put_file_aside();
}

void LogSink::put_file_aside() const {
    const std::filesystem::path previous = file_path_.parent_path() / kPreviousLogFileName;
    // Another program that writes this log may have put it aside already: its new file is there.
    if (is_file_at(file_fd_, file_path_)) {
        const std::uint64_t size = size_of(file_fd_);
        if (size / 2 > max_file_bytes_) keep_only_tail(file_path_, size, max_file_bytes_, previous);
        else ::rename(file_path_.c_str(), previous.c_str());
    }
    const int fresh = open_log_file(file_path_);
    if (fresh < 0) return;  // the lines go on where they went
    if (!is_file_at(file_fd_, file_path_)) {
        ::close(file_fd_);
        file_fd_ = fresh;
        unmoved_bytes_ = 0;
        return;
    }
    // A file that could not be put aside grows on, and is tried again after as many bytes.
    ::close(fresh);
    unmoved_bytes_ = size_of(file_fd_);
}

void LogSink::write_to_file(const std::string& line) const {
    if (file_fd_ < 0) return;
    if (max_file_bytes_ > 0) {
        // The file's own size, with what other programs wrote to it.
        const std::uint64_t size = size_of(file_fd_);
        if (size > unmoved_bytes_ && size - unmoved_bytes_ + line.size() > max_file_bytes_) put_file_aside();
    }
    write_all(file_fd_, line);
}

std::shared_ptr<LogSink> LogSink::without_file(LogClock clock, int stderr_fd) {
    return std::make_shared<LogSink>(-1, std::move(clock), stderr_fd);
}

void LogSink::write_held(const std::string& line) const {
    if (stderr_fd_ >= 0) write_all(stderr_fd_, line);
    write_to_file(line);
}

void log_line(const LogSink& sink, std::string_view text) {
    std::string line = format_log_line(sink.clock_(), text);
    {
        std::lock_guard guard(sink.lock_);
        if (sink.holding_) {
            sink.waiting_.push_back(std::move(line));
            return;
        }
    }
    // A missing or broken standard error is not an error of the log.
    if (sink.stderr_fd_ >= 0) write_all(sink.stderr_fd_, line);
    std::lock_guard guard(sink.lock_);
    sink.write_to_file(line);
}

HeldLogLine::HeldLogLine(LogSinkHandle sink) : sink_(std::move(sink)) {
    std::lock_guard guard(sink_->lock_);
    sink_->holding_ = true;
}

HeldLogLine::~HeldLogLine() {
    if (sink_) release(nullptr);
}

void HeldLogLine::write(std::string_view text) {
    if (!sink_) return;
    const std::string line = format_log_line(sink_->clock_(), text);
    release(&line);
}

void HeldLogLine::release(const std::string* line) {
    const LogSinkHandle sink = std::move(sink_);
    std::lock_guard guard(sink->lock_);
    if (line != nullptr) sink->write_held(*line);
    for (const std::string& waiting : sink->waiting_) sink->write_held(waiting);
    sink->waiting_.clear();
    sink->holding_ = false;
}

}  // namespace velkora
