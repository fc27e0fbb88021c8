#pragma once
// The error of a transfer, from how it ended.

#include "transfer.hpp"

namespace velkora::http {

HttpError stopped_error(long status);
HttpError refused_error(long status);
HttpError limit_error(const PassedLimit& passed, long status);
// A transfer libcurl ended with `code`: its kind, the Russian text of the one table of results,
// and the error buffer's words as the detail.
HttpError transport_error(const dynlib::CurlLibrary& curl, CURLcode code, const char* error_buffer, long status);

}  // namespace velkora::http
