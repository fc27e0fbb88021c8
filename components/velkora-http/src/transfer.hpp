#pragma once
// The state one transfer shares with libcurl's callbacks, and the loop that drives it.

#include <chrono>
#include <optional>
#include <stop_token>

#include "velkora-dynlib/curl.hpp"
#include "velkora-http/error.hpp"
#include "velkora-http/policy.hpp"
#include "velkora-http/request.hpp"

namespace velkora::http {

using Clock = std::chrono::steady_clock;

// A limit of the policy that passed while the transfer ran.
struct PassedLimit {
    HttpErrorKind kind = HttpErrorKind::Silent;  // HeadTimeout or Silent
    std::chrono::milliseconds limit{0};
};

struct Transfer {
    Transfer(const Sink& to, const Policy& policy);

    // Hands the head to the sink once; false when the sink refused it.
    bool give_head();
    // The limit that has passed by `now`, if one has.
    std::optional<PassedLimit> passed_limit(Clock::time_point now) const;
    // How long the loop may wait for the network before it must look at the limits again.
    std::chrono::milliseconds wait_at_most(Clock::time_point now) const;

    const Sink& sink;
    std::optional<std::chrono::milliseconds> head_limit;
    std::optional<std::chrono::milliseconds> first_byte_limit;
    std::optional<std::chrono::milliseconds> idle_limit;
    Clock::time_point started = Clock::now();
    std::optional<Clock::time_point> last_byte;  // of the body
    Head head;
    bool head_done = false;   // the final status line and its headers were read
    bool head_given = false;  // the sink has seen the head
    bool sink_ended = false;
    bool stopped = false;
    std::optional<PassedLimit> passed;
};

// libcurl's callbacks of the head and the body, their data a Transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user);
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user);

// Runs the transfer of `easy` until it ends, a stop is asked for (transfer.stopped) or a limit
// passes (transfer.passed); answers libcurl's result of it.
CURLcode drive(const dynlib::CurlLibrary& curl, CURL* easy, Transfer& transfer, const std::stop_token& stop);

}  // namespace velkora::http
