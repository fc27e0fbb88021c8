#pragma once
// A policy and a request as the options of a libcurl handle.

#include "transfer.hpp"

namespace velkora::http {

// Sets every option of `easy` for the exchange: the policy's rules, the request's method,
// address, headers and body, the error buffer and the callbacks of `transfer`. The answered
// header list must live until the transfer ends; `request` and `error_buffer` too.
dynlib::CurlList apply_settings(const dynlib::CurlLibrary& curl, CURL* easy, const Policy& policy,
                                const Request& request, Transfer& transfer, char* error_buffer);

}  // namespace velkora::http
