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
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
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

std::shared_ptr<LogSink> LogSink::open(const std::filesystem::path& folder, LogClock clock,
                                       int stderr_fd) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    int fd = -1;
    if (!ec) {
        const auto path = folder / kLogFileName;
        fd = open_log_file(path);
    }
    return std::make_shared<LogSink>(fd, std::move(clock), stderr_fd);
}

std::shared_ptr<LogSink> LogSink::without_file(LogClock clock, int stderr_fd) {
    return std::make_shared<LogSink>(-1, std::move(clock), stderr_fd);
}

void LogSink::write_held(const std::string& line) const {
    if (stderr_fd_ >= 0) write_all(stderr_fd_, line);
    if (file_fd_ >= 0) write_all(file_fd_, line);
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
    if (sink.file_fd_ >= 0) write_all(sink.file_fd_, line);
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
