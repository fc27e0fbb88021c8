/*
 * Translates a policy and a request into options of one libcurl handle. apply_settings sets the
 * fixed rules first, then calls the helpers for proxy, limits, method and headers, and last
 * connects the callbacks to the Transfer. Several options store bare pointers, so the request, the
 * header list, the error buffer and the Transfer must outlive the transfer.
 */
#include "settings.hpp"

#include <cstdlib>
#include <string>

namespace velkora::http {
namespace {

using dynlib::CurlLibrary;

const char* scheme_list(Schemes schemes) {
    switch (schemes) {
        case Schemes::Https: return "https";
        case Schemes::Http: return "http";
        case Schemes::HttpOrHttps: return "http,https";
    }
    // Reached only by a value outside the enumerators, which gets the strictest list.
    return "https";
}

// curl_easy_setopt is variadic and converts nothing, so the numbers must be passed as exactly
// long.
long milliseconds(std::chrono::milliseconds limit) { return static_cast<long>(limit.count()); }

// libcurl reads only the lower-case http_proxy; the upper-case one serves http addresses too.
void apply_proxy(const CurlLibrary& curl, CURL* h, Proxy proxy, const std::string& url) {
    if (proxy == Proxy::None) {
        // The star matches every host, which also overrides proxies named in the environment.
        curl.curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
        return;
    }
    // A lower-case variable wins even when it is empty, because only its presence is tested.
    if (!url.starts_with("http://") || std::getenv("http_proxy") != nullptr) return;
    // An empty CURLOPT_PROXY would switch proxies off, ALL_PROXY included, so an empty variable is
    // skipped.
    if (const char* upper = std::getenv("HTTP_PROXY"); upper != nullptr && *upper != '\0') {
        curl.curl_easy_setopt(h, CURLOPT_PROXY, upper);
    }
}

// A limit left unset keeps libcurl's default; it does not mean zero.
void apply_limits(const CurlLibrary& curl, CURL* h, const Policy& policy) {
    if (policy.connect_limit) curl.curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(*policy.connect_limit));
    if (policy.overall_limit) curl.curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, milliseconds(*policy.overall_limit));
    // The two options work as a pair: 100 bytes during 30 seconds ends a transfer that stays below
    // 100 bytes a second for 30 seconds.
    if (policy.low_speed) {
        curl.curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, policy.low_speed->bytes);
        curl.curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(policy.low_speed->during.count()));
    }
}

void apply_method(const CurlLibrary& curl, CURL* h, const Request& request) {
    switch (request.method) {
        case Method::Get: curl.curl_easy_setopt(h, CURLOPT_HTTPGET, 1L); break;
        case Method::Post:
            curl.curl_easy_setopt(h, CURLOPT_POST, 1L);
            // libcurl does not copy the body here. The explicit size lets it contain zero bytes
            // and sends an empty body as length 0.
            curl.curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
            curl.curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            break;
        // Replaces only the method word, so the request goes out without a body, as a GET would.
        case Method::Delete: curl.curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
    }
}

dynlib::CurlList header_list(const CurlLibrary& curl, const Request& request) {
    dynlib::CurlList list(nullptr, {&curl});
    const auto add = [&](const std::string& line) {
        // Append returns the head of the whole list, usually the old pointer. Releasing before the
        // reset keeps the old nodes from being freed while they are still in use.
        if (curl_slist* grown = curl.curl_slist_append(list.get(), line.c_str())) {
            (void)list.release();
            list.reset(grown);
        }
    };
    // In libcurl's syntax a name with a bare colon removes a header: {"Content-Type", ""} becomes
    // "Content-Type:" and suppresses the default one.
    for (const auto& [name, value] : request.headers) add(value.empty() ? name + ":" : name + ": " + value);
    add("Expect:");  // no 100-continue round trip
    return list;
}

}  // namespace

dynlib::CurlList apply_settings(const CurlLibrary& curl, CURL* h, const Policy& policy, const Request& request,
                                Transfer& transfer, char* error_buffer) {
    curl.curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl.curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, scheme_list(policy.schemes));
    curl.curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, scheme_list(policy.schemes));
    curl.curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Without this libcurl may use signals for name lookup timeouts, which does not work with
    // exchanges on several threads.
    curl.curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl.curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate name the host being contacted.
    curl.curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (policy.ca_file) curl.curl_easy_setopt(h, CURLOPT_CAINFO, policy.ca_file->c_str());
    if (!policy.user_agent.empty()) curl.curl_easy_setopt(h, CURLOPT_USERAGENT, policy.user_agent.c_str());
    apply_proxy(curl, h, policy.proxy, request.url);
    apply_limits(curl, h, policy);
    apply_method(curl, h, request);
    dynlib::CurlList headers = header_list(curl, request);
    curl.curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // libcurl writes into the caller's array during the transfer; transport_error reads it
    // afterwards.
    curl.curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl.curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl.curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl.curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl.curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    return headers;
}

}  // namespace velkora::http
