#pragma once
// An address as libcurl's URL parser reads it.

#include <memory>
#include <optional>
#include <string>

#include "velkora-dynlib/curl.hpp"

namespace velkora::dynlib {

class CurlUrl {
public:
    // The parsed address; nothing when libcurl refuses it, or cannot be loaded.
    static std::optional<CurlUrl> parse(const std::string& address);

    // One part (CURLUPART_HOST, …) with curl_url_get's flags; nothing when the address has none.
    std::optional<std::string> part(CURLUPart which, unsigned flags = 0) const;

private:
    struct Free {
        const CurlLibrary* curl;
        void operator()(CURLU* url) const { curl->curl_url_cleanup(url); }
    };
    CurlUrl(const CurlLibrary& curl, CURLU* url) : curl_(&curl), url_(url, Free{&curl}) {}

    const CurlLibrary* curl_;
    std::unique_ptr<CURLU, Free> url_;
};

}  // namespace velkora::dynlib
