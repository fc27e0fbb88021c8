// The account API's client over libcurl: https only, no redirect, the two time-outs, the proxy
// from the environment as libcurl reads it.

#include "velkora/platform/client.hpp"

#include <fmt/format.h>

#include <memory>

#include "velkora-text/text.hpp"
#include "velkora-dynlib/curl.hpp"
#include "velkora-dynlib/curl_failure.hpp"

namespace velkora::platform {
namespace {

using dynlib::CurlLibrary;

struct Body {
    std::string text;
    bool overflowed = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t bytes = size * count;
    if (body->text.size() + bytes > kPlatformBodyLimit) {
        body->overflowed = true;
        return 0;  // ends the transfer; the status is kept
    }
    body->text.append(data, bytes);
    return bytes;
}

curl_slist* add_header(const CurlLibrary& curl, curl_slist* list, const std::string& line) {
    curl_slist* grown = curl.curl_slist_append(list, line.c_str());
    return grown != nullptr ? grown : list;
}

// A header value with a control character would end its line early and begin another.
bool header_safe(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

struct Exchange {
    long status = 0;
    std::string body;  // empty when it could not be read
};

std::expected<Exchange, PlatformError> exchange(const PlatformClient& client, bool get, const std::string& url,
                                                const std::optional<std::string>& bearer, const std::string* body) {
    if (bearer && !header_safe(*bearer)) {
        return std::unexpected(PlatformError::connection("ключ доступа содержит недопустимые символы"));
    }
    const auto& loaded = dynlib::curl_library();
    if (!loaded) return std::unexpected(PlatformError::connection(dynlib::describe(loaded.error())));
    const CurlLibrary& curl = *loaded;
    const dynlib::CurlEasy easy(curl.curl_easy_init(), {&curl});
    if (!easy) return std::unexpected(PlatformError::connection("libcurl не запускается"));
    CURL* c = easy.get();

    curl_slist* list = add_header(curl, nullptr, "Accept: application/json");
    if (bearer) list = add_header(curl, list, "Authorization: Bearer " + *bearer);
    // Without a body no content type: the empty header keeps libcurl from adding its form type.
    list = add_header(curl, list, body ? "Content-Type: application/json; charset=utf-8" : "Content-Type:");
    list = add_header(curl, list, "Expect:");
    const dynlib::CurlList headers(list, {&curl});

    char error_text[CURL_ERROR_SIZE] = {0};
    Body received;
    curl.curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl.curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl.curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl.curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl.curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
    curl.curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(kPlatformConnectLimit.count()));
    curl.curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(kPlatformRequestLimit.count()));
    curl.curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca = client.ca_file ? client.ca_file->string() : std::string();
    if (client.ca_file) curl.curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    curl.curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (get) {
        curl.curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        static const std::string kEmpty;
        const std::string& sent = body != nullptr ? *body : kEmpty;
        curl.curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl.curl_easy_setopt(c, CURLOPT_POSTFIELDS, sent.data());
        curl.curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sent.size()));
    }
    curl.curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl.curl_easy_setopt(c, CURLOPT_WRITEDATA, &received);

    const CURLcode code = curl.curl_easy_perform(c);
    long status = 0;
    curl.curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK && status == 0) {
        dynlib::CurlFailure failure = dynlib::curl_failure(curl, code, error_text);
        return std::unexpected(PlatformError::connection(std::move(failure.text), std::move(failure.detail)));
    }
    // A body that was cut off, too long or not UTF-8 counts as empty.
    const bool readable = code == CURLE_OK && !received.overflowed && text::is_valid_utf8(received.text);
    return Exchange{status, readable ? std::move(received.text) : std::string()};
}

const Json* string_member(const Json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    const auto found = value.find(key);
    return found != value.end() && found->is_string() ? &*found : nullptr;
}

}  // namespace

PlatformClient platform_http_agent(const PlatformConfig& config) {
    std::string base = config.base_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return PlatformClient{std::move(base), config.ca_file};
}

std::expected<Json, PlatformError> platform_request(const PlatformClient& client, std::string_view method,
                                                    std::string_view path, const std::optional<std::string>& bearer,
                                                    const std::optional<Json>& body) {
    const bool get = method == "GET";
    const std::string text = body && !get ? dump_json(*body) : std::string();
    auto answer = exchange(client, get, client.base + std::string(path), bearer, body && !get ? &text : nullptr);
    if (!answer) return std::unexpected(std::move(answer.error()));

    const std::string_view trimmed = text::trim_white_space(answer->body);
    Json value = nullptr;
    if (!trimmed.empty()) {
        auto parsed = parse_json(trimmed);
        if (!parsed) return std::unexpected(PlatformError::connection(fmt::format("ответ {} не JSON", answer->status)));
        value = std::move(*parsed);
    }
    if (answer->status >= 200 && answer->status <= 299) return value;
    const Json* code = string_member(value, "code");
    const Json* message = string_member(value, "message");
    return std::unexpected(PlatformError::api(code ? code->get<std::string>() : std::string("HTTP_ERROR"),
                                              message ? message->get<std::string>()
                                                      : fmt::format("Платформа ответила {}", answer->status)));
}

}  // namespace velkora::platform
