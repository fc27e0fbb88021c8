/*
 * Drives one transfer and keeps the state its callbacks share. drive alternates between letting
 * libcurl work, checking the stop token and the limits, and waiting for the network. During the
 * work on_header collects the head and on_body passes pieces to the sink, giving the head first.
 * The callbacks run inside curl_multi_perform, on the thread that called drive, so Transfer needs
 * no lock.
 */
#include "transfer.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

namespace velkora::http {
namespace {

// The longest wait for the network between two looks at the stop token and the limits (a stop
// wakes it early).
constexpr std::chrono::milliseconds kLongestWait{1000};

// Folds ASCII letters only, independent of the locale, which is enough for header names.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

// Cuts line ends as well as blanks, so the "\r\n" that closes a header block becomes empty, which
// on_header tests for.
std::string_view trim_line(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// Negative once the limit has passed. The cast drops fractions: 149.6 ms left gives 149.
std::chrono::milliseconds until(Clock::time_point now, Clock::time_point from, std::chrono::milliseconds limit) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(from + limit - now);
}

}  // namespace

Transfer::Transfer(const Sink& to, const Policy& policy)
    : sink(to),
      head_limit(policy.head_limit),
      first_byte_limit(policy.first_byte_limit),
      idle_limit(policy.idle_limit) {}

// Called for every piece and once more by exchange. The flag is set before the sink runs, so the
// sink is never asked twice.
bool Transfer::give_head() {
    if (head_given) return true;
    head_given = true;
    if (!sink.on_head || sink.on_head(head)) return true;
    sink_ended = true;
    return false;
}

// The head limit is tested first, so it wins when the first-byte limit has passed too. The first
// body byte switches the test from first_byte_limit to idle_limit.
std::optional<PassedLimit> Transfer::passed_limit(Clock::time_point now) const {
    if (head_limit && !head_done && now - started > *head_limit)
        return PassedLimit{HttpErrorKind::HeadTimeout, *head_limit};
    if (!last_byte) {
        if (first_byte_limit && now - started > *first_byte_limit)
            return PassedLimit{HttpErrorKind::Silent, *first_byte_limit};
    } else if (idle_limit && now - *last_byte > *idle_limit) {
        return PassedLimit{HttpErrorKind::Silent, *idle_limit};
    }
    return std::nullopt;
}

std::chrono::milliseconds Transfer::wait_at_most(Clock::time_point now) const {
    // With 150 ms of head limit left the wait becomes 150, then 151 with the margin; with no
    // limits it is 1001.
    std::chrono::milliseconds wait = kLongestWait;
    if (head_limit && !head_done) wait = std::min(wait, until(now, started, *head_limit));
    if (!last_byte && first_byte_limit) wait = std::min(wait, until(now, started, *first_byte_limit));
    if (last_byte && idle_limit) wait = std::min(wait, until(now, *last_byte, *idle_limit));
    // Just past the limit, so that the look after the wait finds it passed.
    return std::max(wait + std::chrono::milliseconds(1), std::chrono::milliseconds(1));
}

// Header blocks repeat after a 100 Continue and through proxies: each status line starts anew.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        const auto space = line.find(' ');
        t.head = Head{};
        t.head_done = false;
        // In "HTTP/1.1 200 OK" the space is at 8, so the three characters from 9 give 200. The
        // copy supplies the terminator strtol needs.
        if (space != std::string_view::npos)
            t.head.status = std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
        return size * count;
    }
    const std::string_view trimmed = trim_line(line);
    if (trimmed.empty()) {
        // The empty line after a 100 does not finish the head, so head_limit keeps running until a
        // final reply.
        if (t.head.status >= 200) t.head_done = true;
        return size * count;
    }
    // Splits at the first colon, so the colons inside a Location address stay in the value.
    const auto colon = trimmed.find(':');
    // Lines without a colon are skipped but reported as consumed; a smaller count would make
    // libcurl abort.
    if (colon == std::string_view::npos) return size * count;
    const std::string_view name = trimmed.substr(0, colon);
    const std::string value(trim_line(trimmed.substr(colon + 1)));
    if (iequals(name, "content-type")) t.head.content_type = value;
    if (iequals(name, "location")) t.head.location = value;
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    t.head_done = true;
    if (size * count > 0) t.last_byte = Clock::now();
    // The error code makes libcurl end the transfer, and sink_ended tells exchange that the sink
    // was the reason.
    if (!t.give_head()) return CURL_WRITEFUNC_ERROR;
    if (t.sink.on_data && !t.sink.on_data(std::string_view(data, size * count))) {
        t.sink_ended = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return size * count;
}

CURLcode drive(const dynlib::CurlLibrary& curl, CURL* easy, Transfer& transfer, const std::stop_token& stop) {
    dynlib::CurlMulti multi(curl.curl_multi_init(), {&curl});
    if (!multi) return CURLE_OUT_OF_MEMORY;
    curl.curl_multi_add_handle(multi.get(), easy);
    CURLcode result = CURLE_OK;
    {
        // A stop wakes the wait below; the callback ends before the multi handle goes.
        std::stop_callback wake(stop, [&curl, m = multi.get()] { curl.curl_multi_wakeup(m); });
        for (int running = 1; running != 0;) {
            // A stop asked inside a callback leaves a wakeup pending, so the next poll returns at
            // once and this test sees it.
            if (stop.stop_requested()) {
                transfer.stopped = true;
                break;
            }
            if (curl.curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            // A transfer that finished in this round keeps its own result, even if a limit passed
            // meanwhile.
            if (running == 0) break;
            const auto now = Clock::now();
            // Assigns and tests at once: the passed limit is stored for exchange, and an empty
            // optional lets the loop go on.
            if ((transfer.passed = transfer.passed_limit(now))) break;
            const auto wait = transfer.wait_at_most(now);
            curl.curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
        }
    }
    int left = 0;
    // The transfer's own result comes only in this message. After a stop or a passed limit there
    // may be none, and result stays CURLE_OK.
    while (const CURLMsg* message = curl.curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    // The easy handle belongs to the caller and must be detached before the multi handle is
    // destroyed.
    curl.curl_multi_remove_handle(multi.get(), easy);
    return result;
}

}  // namespace velkora::http
