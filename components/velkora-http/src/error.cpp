/*
 * Builds the errors an exchange returns once it has libcurl. Stops, refusals and passed limits are
 * the client's own decisions, while transport_error translates a libcurl code.
 */
#include "error.hpp"

#include "velkora-dynlib/curl_failure.hpp"

namespace velkora::http {
namespace {

HttpErrorKind kind_of(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return HttpErrorKind::TimedOut;
        // Bytes missing from a promised length and a connection closed without a reply both count
        // as a cut.
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING: return HttpErrorKind::Cut;
        default: return HttpErrorKind::Transport;
    }
}

}  // namespace

HttpError stopped_error(long status) { return HttpError{HttpErrorKind::Stopped, "остановлено", {}, status, {}}; }

HttpError refused_error(long status) { return HttpError{HttpErrorKind::Refused, "ответ не принят", {}, status, {}}; }

// Borrows the text of libcurl's timeout, so the user reads the same sentence whichever limit
// passed; kind and limit still tell them apart.
HttpError limit_error(const PassedLimit& passed, long status) {
    return HttpError{passed.kind, dynlib::curl_result_text(CURLE_OPERATION_TIMEDOUT), {}, status, passed.limit};
}

HttpError transport_error(const dynlib::CurlLibrary& curl, CURLcode code, const char* error_buffer, long status) {
    dynlib::CurlFailure failure = dynlib::curl_failure(curl, code, error_buffer);
    return HttpError{kind_of(code), std::move(failure.text), std::move(failure.detail), status, {}};
}

}  // namespace velkora::http
