#include "velkora/https_client.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "velkora/app_config.hpp"

namespace velkora {
namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};

// The longest wait for the network between two looks at the stop token (a stop wakes it early).
constexpr int kPollMilliseconds = 1000;

struct Transfer {
    const BodySink* sink;
    bool aborted = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (!(*transfer->sink)(std::string_view(data, bytes))) {
        transfer->aborted = true;
        return 0;  // makes libcurl stop with CURLE_WRITE_ERROR
    }
    return bytes;
}

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Runs the transfer of `easy` until it ends or a stop is asked for; answers its outcome, or
// nothing when the stop came first.
std::optional<CURLcode> perform(CURL* easy, const std::stop_token& stop) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(multi.get(), easy);
    std::optional<CURLcode> outcome;
    {
        // A stop wakes the wait below; the callback ends before the multi handle goes.
        std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });
        int running = 1;
        while (!stop.stop_requested()) {
            if (const CURLMcode code = curl_multi_perform(multi.get(), &running); code != CURLM_OK) {
                outcome = CURLE_FAILED_INIT;
                break;
            }
            if (running == 0) {
                int left = 0;
                const CURLMsg* message = curl_multi_info_read(multi.get(), &left);
                outcome = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_OK;
                break;
            }
            curl_multi_poll(multi.get(), nullptr, 0, kPollMilliseconds, nullptr);
        }
    }
    curl_multi_remove_handle(multi.get(), easy);
    return outcome;
}

}  // namespace

std::expected<HttpsResponse, HttpsError> https_get(const std::string& url,
                                                   const HttpsOptions& options,
                                                   const BodySink& sink) {
    init_curl_once();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return std::unexpected(HttpsError{"libcurl не запустился"});
    CURL* h = curl.get();
    char error[CURL_ERROR_SIZE] = {};
    Transfer transfer{&sink};
    const std::string agent = std::string("Velkora/") + std::string(kProductVersion);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file->c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.low_speed_seconds);
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    const auto code = perform(h, options.stop);
    HttpsResponse response;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    if (!code) {
        response.stopped = true;
        return response;
    }
    if (transfer.aborted) {
        response.aborted_by_sink = true;
        return response;
    }
    if (*code != CURLE_OK) {
        return std::unexpected(HttpsError{error[0] ? error : curl_easy_strerror(*code)});
    }
    return response;
}

}  // namespace velkora
