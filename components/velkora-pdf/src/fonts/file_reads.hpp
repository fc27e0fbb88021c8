#pragma once
// Reading font files by descriptor: a descriptor closed when it goes out of scope, and a read of
// a byte range that goes on after interruptions.

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace velkora::pdf::detail {

// Closes the descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads up to `length` bytes at `offset` into `out`; fewer where the file ends first. The number
// read, or −1 with errno set when a read fails.
inline long read_range(int fd, char* out, std::size_t length, std::size_t offset) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

}  // namespace velkora::pdf::detail
