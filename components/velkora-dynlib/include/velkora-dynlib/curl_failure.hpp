#pragma once
// What a transfer that libcurl ended with an error tells the user: a short Russian text for the
// common results (no connection, a name not found, no answer in time, a failed or untrusted TLS
// connection, a connection reset or closed early), and curl's own words, which go to the log.
// Every HTTP client of the program words its failures here.

#include <string>

#include <curl/curl.h>

#include "velkora-dynlib/curl.hpp"

namespace velkora::dynlib {

struct CurlFailure {
    std::string text;    // Russian, for the user
    std::string detail;  // curl's own text, for the log
};

// The Russian text of a result; "сбой соединения (curl {code})" for the rarer ones.
std::string curl_result_text(CURLcode code);

// The failure of a transfer that ended with `code`: its Russian text, and as its detail the text
// libcurl left in the transfer's error buffer (`error_buffer`, CURLOPT_ERRORBUFFER), or else its
// text for the code.
CurlFailure curl_failure(const CurlLibrary& curl, CURLcode code, const char* error_buffer);

}  // namespace velkora::dynlib
