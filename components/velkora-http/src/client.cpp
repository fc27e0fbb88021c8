/*
 * Runs one exchange on a fresh libcurl handle and turns its end into a head or an error. The
 * settings tie the handle to a Transfer, which the callbacks and the loop then update. Once the
 * loop returns, the Transfer's flags are read before libcurl's own code.
 */
#include "velkora-http/client.hpp"

#include "error.hpp"
#include "settings.hpp"

namespace velkora::http {

std::expected<Head, HttpError> exchange(const Policy& policy, const Request& request, const Sink& sink,
                                        std::stop_token stop) {
    const auto& loaded = dynlib::curl_library();
    if (!loaded)
        return std::unexpected(HttpError{HttpErrorKind::Unavailable, dynlib::describe(loaded.error()), {}, 0, {}});
    if (stop.stop_requested()) return std::unexpected(stopped_error(0));
    const dynlib::CurlLibrary& curl = *loaded;
    const dynlib::CurlEasy easy(curl.curl_easy_init(), {&curl});
    if (!easy) return std::unexpected(HttpError{HttpErrorKind::NotStarted, "libcurl не запустился", {}, 0, {}});

    Transfer transfer(sink, policy);
    char error_buffer[CURL_ERROR_SIZE] = {};
    // libcurl keeps only a pointer to this list, so it must stay alive through drive.
    const dynlib::CurlList headers = apply_settings(curl, easy.get(), policy, request, transfer, error_buffer);
    const CURLcode code = drive(curl, easy.get(), transfer, stop);
    long status = 0;
    curl.curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);

    // A stop or a passed limit can leave code at CURLE_OK, and a refusing sink shows up as a write
    // error, so these flags must be tested first.
    if (transfer.stopped) return std::unexpected(stopped_error(status));
    if (transfer.passed) return std::unexpected(limit_error(*transfer.passed, status));
    if (transfer.sink_ended) return std::unexpected(refused_error(status));
    if (code != CURLE_OK) return std::unexpected(transport_error(curl, code, error_buffer, status));
    // A reply without a body still shows its head.
    transfer.head.status = status;
    if (!transfer.give_head()) return std::unexpected(refused_error(status));
    return transfer.head;
}

}  // namespace velkora::http
