#include "velkora/scanning/http_client.hpp"

#include <fmt/format.h>

#include <memory>

#include "velkora-dynlib/curl.hpp"
#include "velkora-dynlib/curl_failure.hpp"
#include "velkora/app_config.hpp"

namespace velkora::scanning {
namespace {

using dynlib::CurlLibrary;

struct Transfer {
    const CurlLibrary* curl = nullptr;
    CURL* easy = nullptr;
    const BodySink* sink = nullptr;
    std::optional<std::string> refused;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer->sink == nullptr || !*transfer->sink) return bytes;
    long status = 0;
    transfer->curl->curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    if (auto refused = (*transfer->sink)(status, std::string_view(data, bytes))) {
        transfer->refused = std::move(refused);
        return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
    }
    return bytes;
}

std::string seconds_text(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000);
    return fmt::format("{:.1f}", static_cast<double>(ms) / 1000.0);
}

void set_method(const CurlLibrary& curl, CURL* h, const HttpRequest& request) {
    switch (request.method) {
        case HttpMethod::Get:
            curl.curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
            break;
        case HttpMethod::Post:
            curl.curl_easy_setopt(h, CURLOPT_POST, 1L);
            curl.curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
            curl.curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            break;
        case HttpMethod::Delete:
            curl.curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE");
            break;
    }
}

std::optional<std::string> location_of(const CurlLibrary& curl, CURL* h) {
    curl_header* header = nullptr;
    if (curl.curl_easy_header(h, "Location", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr)
        return std::nullopt;
    return std::string(header->value);
}

// Drives the transfer until it ends; a stop wakes the wait at once.
CURLcode perform(const CurlLibrary& curl, CURLM* multi, CURL* easy, const std::stop_token& stop, bool& stopped) {
    curl.curl_multi_add_handle(multi, easy);
    std::stop_callback wake(stop, [&curl, multi] { curl.curl_multi_wakeup(multi); });
    CURLcode result = CURLE_OK;
    for (int running = 1; running != 0;) {
        if (stop.stop_requested()) {
            stopped = true;
            break;
        }
        if (curl.curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running != 0) curl.curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    int left = 0;
    while (CURLMsg* message = curl.curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    curl.curl_multi_remove_handle(multi, easy);
    return result;
}

}  // namespace

std::string body_too_long_text(std::uint64_t limit) {
    return fmt::format("ответ длиннее {} МиБ", limit / (1024 * 1024));
}

std::expected<HttpAnswer, HttpError> http_exchange(const HttpRequest& request, const BodySink& sink,
                                                   std::stop_token stop) {
    const auto& loaded = dynlib::curl_library();
    if (!loaded) return std::unexpected(HttpError{HttpFailure::NoAnswer, dynlib::describe(loaded.error()), {}});
    const CurlLibrary& curl = *loaded;
    dynlib::CurlEasy easy(curl.curl_easy_init(), {&curl});
    dynlib::CurlMulti multi(curl.curl_multi_init(), {&curl});
    if (!easy || !multi) return std::unexpected(HttpError{HttpFailure::NoAnswer, "libcurl не запустился", {}});
    CURL* h = easy.get();
    char error[CURL_ERROR_SIZE] = {};
    Transfer transfer{&curl, h, &sink, std::nullopt};
    const std::string agent = std::string("Velkora/") + std::string(kProductVersion);
    dynlib::CurlList headers(nullptr, {&curl});
    // No "Expect: 100-continue" round trip: scanners answer the body at once.
    headers.reset(curl.curl_slist_append(headers.release(), "Expect:"));
    if (!request.content_type.empty())
        headers.reset(curl.curl_slist_append(headers.release(), ("Content-Type: " + request.content_type).c_str()));

    curl.curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl.curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
    curl.curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl.curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl.curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl.curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl.curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
    curl.curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl.curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl.curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl.curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    set_method(curl, h, request);

    bool stopped = false;
    const CURLcode code = perform(curl, multi.get(), h, stop, stopped);
    if (stopped) return std::unexpected(HttpError{HttpFailure::Stopped, "остановлено", {}});
    if (transfer.refused) return std::unexpected(HttpError{HttpFailure::Refused, std::move(*transfer.refused), {}});
    if (code == CURLE_OPERATION_TIMEDOUT)
        return std::unexpected(HttpError{HttpFailure::TimedOut, fmt::format("нет ответа за {} с", seconds_text(request.timeout)), {}});
    if (code != CURLE_OK) {
        dynlib::CurlFailure failure = dynlib::curl_failure(curl, code, error);
        return std::unexpected(HttpError{HttpFailure::NoAnswer, std::move(failure.text), std::move(failure.detail)});
    }
    HttpAnswer answer;
    curl.curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.location = location_of(curl, h);
    return answer;
}

std::expected<HttpText, HttpError> http_get_text(const std::string& url, std::chrono::milliseconds timeout,
                                                 std::uint64_t limit, std::stop_token stop) {
    HttpText text;
    const BodySink keep = [&text, limit](long status, std::string_view piece) -> std::optional<std::string> {
        if (status != 200) return std::nullopt;
        if (text.body.size() + piece.size() > limit) return body_too_long_text(limit);
        text.body.append(piece);
        return std::nullopt;
    };
    auto answer = http_exchange(HttpRequest{HttpMethod::Get, url, {}, {}, timeout}, keep, std::move(stop));
    if (!answer) return std::unexpected(std::move(answer.error()));
    text.status = answer->status;
    return text;
}

}  // namespace velkora::scanning
