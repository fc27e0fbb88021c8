#pragma once
// Why an exchange ended without its whole reply.

#include <chrono>
#include <cstdint>
#include <string>

namespace velkora::http {

enum class HttpErrorKind : std::uint8_t {
    Unavailable,  // libcurl could not be loaded
    NotStarted,   // libcurl gave no handle for the transfer
    Transport,    // no connection, a refused address, a failed or untrusted TLS connection, ...
    Cut,          // the server closed the connection before the end of its reply, or said nothing
    TimedOut,     // the connect, overall or low-speed limit passed
    HeadTimeout,  // the reply head did not come within its limit
    Silent,       // no byte of the body within the first-byte or the idle limit
    Refused,      // the sink ended the transfer
    Stopped,      // the stop token asked for the end
};

struct HttpError {
    HttpErrorKind kind = HttpErrorKind::Transport;
    std::string text;    // Russian, for the user
    std::string detail;  // the transport's own words, for the log
    long status = 0;     // the status of the reply head that came, 0 when none did
    // HeadTimeout and Silent: the limit that passed.
    std::chrono::milliseconds limit{0};
};

}  // namespace velkora::http
