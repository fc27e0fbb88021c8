/*
 * Parses an address with libcurl's URL functions and takes single parts from it. An absent library
 * and a rejected address both give nullopt.
 */
#include "velkora-dynlib/curl_url.hpp"

namespace velkora::dynlib {

std::optional<CurlUrl> CurlUrl::parse(const std::string& address) {
    const auto& curl = curl_library();
    if (!curl) return std::nullopt;
    CurlUrl url(*curl, curl->curl_url());
    if (!url.url_ || curl->curl_url_set(url.url_.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    return url;
}

std::optional<std::string> CurlUrl::part(CURLUPart which, unsigned flags) const {
    char* text = nullptr;
    if (curl_->curl_url_get(url_.get(), which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string out(text);
    // libcurl allocated the text, so after the copy it goes back through curl_free.
    curl_->curl_free(text);
    return out;
}

}  // namespace velkora::dynlib
