// The reachability test of an eSCL base address: one TCP connection per resolved IPv4 address,
// each given 2 s, closed at once.

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <memory>
#include <string>

#include "velkora-work/scanning/known_scanners.hpp"

namespace velkora::scanning {
namespace {

struct AddrInfoDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// Owns a descriptor and closes it on scope exit, so the early returns in connects() need no
// cleanup; copying is barred because two owners would close the same number twice.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Waits for a non-blocking connect in slices of 100 ms, so that a stop ends it soon.
bool connected_within(int fd, std::chrono::milliseconds timeout, const std::stop_token& stop) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (stop.stop_requested()) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd wanted{fd, POLLOUT, 0};
        // With 250 ms left the waits are 100, 100 and 50 ms, and the stop token is looked at
        // before each one.
        const int ready = ::poll(&wanted, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        if (ready < 0 && errno != EINTR) return false;
        // Zero means the slice ran out and a negative value here means an interrupted call; both
        // go back to the stop and deadline checks.
        if (ready <= 0) continue;
        // A socket also turns writable when the connect has failed, so SO_ERROR decides: 0 means
        // connected, and a refusal leaves its error code there.
        int error = 0;
        socklen_t size = sizeof error;
        return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
}

bool connects(const addrinfo& address, const std::stop_token& stop) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0) return false;
    if (::connect(socket.fd(), address.ai_addr, address.ai_addrlen) == 0) return true;
    // EINPROGRESS is the normal answer of a non-blocking connect; other errors mean it failed at
    // once.
    if (errno != EINPROGRESS) return false;
    return connected_within(socket.fd(), kTcpProbeTimeout, stop);
}

}  // namespace

// Splits the authority by hand, for example "printer:8080" into host "printer" and port 8080, with
// port 80 when there is no colon, and succeeds at the first address that accepts.
bool probe_tcp_endpoint(std::string_view base, std::stop_token stop) {
    constexpr std::string_view scheme = "http://";
    if (base.size() < 7 || !base.starts_with(scheme)) return false;
    std::string_view authority = base.substr(scheme.size());
    authority = authority.substr(0, authority.find('/'));
    std::string host(authority);
    std::string port = "80";
    if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = std::string(authority.substr(0, colon));
        port = std::string(authority.substr(colon + 1));
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::uint16_t port_number = 0;
    // The whole port text must be a number that fits 16 bits: "80a" stops early, "70000" overflows
    // and an empty port has no digits, so all three return false.
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), port_number);
    if (host.empty() || error != std::errc() || end != port.data() + port.size()) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
    const std::unique_ptr<addrinfo, AddrInfoDeleter> list(found);
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        // connects() opens AF_INET sockets, so entries of other families are passed over.
        if (address->ai_family != AF_INET) continue;
        if (connects(*address, stop)) return true;
    }
    return false;
}

}  // namespace velkora::scanning
