#include "velkora/https_client.hpp"

#include <memory>
#include <optional>
#include <stop_token>

#include "velkora-dynlib/curl.hpp"
#include "velkora-dynlib/curl_failure.hpp"
#include "velkora/app_config.hpp"

namespace velkora {
namespace {

using dynlib::CurlLibrary;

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

// Runs the transfer of `easy` until it ends or a stop is asked for; answers its outcome, or
// nothing when the stop came first.
std::optional<CURLcode> perform(const CurlLibrary& curl, CURL* easy, const std::stop_token& stop) {
    dynlib::CurlMulti multi(curl.curl_multi_init(), {&curl});
    if (!multi) return CURLE_OUT_OF_MEMORY;
    curl.curl_multi_add_handle(multi.get(), easy);
    std::optional<CURLcode> outcome;
    {
        // A stop wakes the wait below; the callback ends before the multi handle goes.
        std::stop_callback wake(stop, [&curl, m = multi.get()] { curl.curl_multi_wakeup(m); });
        int running = 1;
        while (!stop.stop_requested()) {
            if (const CURLMcode code = curl.curl_multi_perform(multi.get(), &running); code != CURLM_OK) {
                outcome = CURLE_FAILED_INIT;
                break;
            }
            if (running == 0) {
                int left = 0;
                const CURLMsg* message = curl.curl_multi_info_read(multi.get(), &left);
                outcome = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_OK;
                break;
            }
            curl.curl_multi_poll(multi.get(), nullptr, 0, kPollMilliseconds, nullptr);
        }
    }
    curl.curl_multi_remove_handle(multi.get(), easy);
    return outcome;
}

}  // namespace

std::expected<HttpsResponse, HttpsError> https_get(const std::string& url,
                                                   const HttpsOptions& options,
                                                   const BodySink& sink) {
    const auto& loaded = dynlib::curl_library();
    if (!loaded) return std::unexpected(HttpsError{dynlib::describe(loaded.error()), {}});
    const CurlLibrary& curl = *loaded;
    dynlib::CurlEasy easy(curl.curl_easy_init(), {&curl});
    if (!easy) return std::unexpected(HttpsError{"libcurl не запустился", {}});
    CURL* h = easy.get();
    char error[CURL_ERROR_SIZE] = {};
    Transfer transfer{&sink};
    const std::string agent = std::string("Velkora/") + std::string(kProductVersion);
    curl.curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl.curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl.curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl.curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl.curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl.curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.ca_file) curl.curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file->c_str());
    curl.curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
    curl.curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes);
    curl.curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.low_speed_seconds);
    curl.curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
    curl.curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl.curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl.curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    const auto code = perform(curl, h, options.stop);
    HttpsResponse response;
    curl.curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    if (!code) {
        response.stopped = true;
        return response;
    }
    if (transfer.aborted) {
        response.aborted_by_sink = true;
        return response;
    }
    if (*code != CURLE_OK) {
        dynlib::CurlFailure failure = dynlib::curl_failure(curl, *code, error);
        return std::unexpected(HttpsError{std::move(failure.text), std::move(failure.detail)});
    }
    return response;
}

}  // namespace velkora
