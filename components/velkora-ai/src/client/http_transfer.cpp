#include "client/http_transfer.hpp"

#include <cstdlib>
#include <memory>

#include "velkora-dynlib/curl.hpp"

namespace velkora::ai {
namespace {

using dynlib::CurlLibrary;

struct CurlHandle {
    explicit CurlHandle(const CurlLibrary& library) : curl(library), handle(library.curl_easy_init()) {}
    ~CurlHandle() {
        if (handle != nullptr) curl.curl_easy_cleanup(handle);
    }
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    const CurlLibrary& curl;
    CURL* handle;
};

struct HeaderList {
    explicit HeaderList(const CurlLibrary& library) : curl(library) {}
    ~HeaderList() { curl.curl_slist_free_all(list); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    void add(const std::string& line) { list = curl.curl_slist_append(list, line.c_str()); }

    const CurlLibrary& curl;
    curl_slist* list = nullptr;
};

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view trim_line(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// The state one transfer shares with libcurl's callbacks.
struct Transfer {
    Transfer(HttpSink& to, std::stop_token asked) : sink(to), stop(std::move(asked)) {}

    HttpSink& sink;
    std::stop_token stop;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::optional<std::chrono::milliseconds> head_limit;
    std::optional<std::chrono::milliseconds> first_byte_limit;
    std::optional<std::chrono::milliseconds> idle_limit;
    std::optional<std::chrono::steady_clock::time_point> last_byte;  // of the body
    HttpHead head;
    bool head_done = false;   // the final status line and its headers were read
    bool head_given = false;  // the sink has seen the head
    bool sink_ended = false;
    bool head_timed_out = false;
    std::optional<std::chrono::milliseconds> silent_for;  // the body limit that passed
    bool stopped = false;

    // The body limit that has passed by `now`, if one has.
    std::optional<std::chrono::milliseconds> passed_body_limit(std::chrono::steady_clock::time_point now) const {
        if (!last_byte) {
            if (first_byte_limit && now - started > *first_byte_limit) return first_byte_limit;
        } else if (idle_limit && now - *last_byte > *idle_limit) {
            return idle_limit;
        }
        return std::nullopt;
    }

    bool give_head() {
        if (head_given) return true;
        head_given = true;
        if (sink.on_head(head)) return true;
        sink_ended = true;
        return false;
    }
};

// Header blocks repeat after a 100 Continue and through proxies: each status line starts anew.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        const auto space = line.find(' ');
        t.head = HttpHead{};
        t.head_done = false;
        if (space != std::string_view::npos) t.head.status = std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
        return size * count;
    }
    const std::string_view trimmed = trim_line(line);
    if (trimmed.empty()) {
        if (t.head.status >= 200) t.head_done = true;
        return size * count;
    }
    const auto colon = trimmed.find(':');
    if (colon != std::string_view::npos && iequals(trimmed.substr(0, colon), "content-type")) {
        t.head.content_type = std::string(trim_line(trimmed.substr(colon + 1)));
    }
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    t.head_done = true;
    if (size * count > 0) t.last_byte = std::chrono::steady_clock::now();
    if (!t.give_head()) return CURL_WRITEFUNC_ERROR;
    if (!t.sink.on_data(std::string_view(data, size * count))) {
        t.sink_ended = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return size * count;
}

// Called at least once a second while the transfer runs: the stop, the reply-head limit and
// the limits of the body's bytes.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.stop.stop_requested()) {
        t.stopped = true;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (t.head_limit && !t.head_done && now - t.started > *t.head_limit) {
        t.head_timed_out = true;
        return 1;
    }
    if (const auto passed = t.passed_body_limit(now)) {
        t.silent_for = passed;
        return 1;
    }
    return 0;
}

// libcurl reads only the lower-case http_proxy; the upper-case one serves http addresses too.
void apply_upper_case_http_proxy(const CurlLibrary& curl, CURL* c, const std::string& url) {
    if (!url.starts_with("http://") || std::getenv("http_proxy") != nullptr) return;
    if (const char* proxy = std::getenv("HTTP_PROXY"); proxy != nullptr && *proxy != '\0') {
        curl.curl_easy_setopt(c, CURLOPT_PROXY, proxy);
    }
}

}  // namespace

TransferResult perform_http(const ClientOptions& options, const HttpRequest& request, HttpSink& sink,
                            std::stop_token stop) {
    const auto& loaded = dynlib::curl_library();
    if (!loaded) {
        const std::string why = dynlib::describe(loaded.error());
        return {TransferEnd::Failed, {why, why}, CURLE_FAILED_INIT, {}};
    }
    if (stop.stop_requested()) return {TransferEnd::Stopped, {}, CURLE_OK, {}};
    const CurlLibrary& curl = *loaded;
    CurlHandle easy(curl);
    if (easy.handle == nullptr) return {TransferEnd::Failed, {"libcurl не запускается", {}}, CURLE_FAILED_INIT, {}};
    Transfer transfer{sink, stop};
    if (request.reply_head_limit) transfer.head_limit = options.reply_head_limit;
    transfer.first_byte_limit = request.first_byte_limit;
    transfer.idle_limit = request.idle_limit;

    HeaderList headers(curl);
    for (const auto& [name, value] : request.headers) headers.add(name + ": " + value);
    headers.add("Expect:");  // no 100-continue round trip

    char error_text[CURL_ERROR_SIZE] = {0};
    CURL* c = easy.handle;
    curl.curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl.curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl.curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl.curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
    curl.curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_limit.count()));
    curl.curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.overall_limit.count()));
    curl.curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.test_ca_file.empty()) curl.curl_easy_setopt(c, CURLOPT_CAINFO, options.test_ca_file.c_str());
    apply_upper_case_http_proxy(curl, c, request.url);
    curl.curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.list);
    if (request.method == "POST") {
        curl.curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl.curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl.curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
        curl.curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    curl.curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl.curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl.curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl.curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl.curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl.curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl.curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode code = curl.curl_easy_perform(c);
    if (transfer.stopped) return {TransferEnd::Stopped, {}, code, {}};
    if (transfer.head_timed_out) return {TransferEnd::HeadTimeout, {}, code, {}};
    if (transfer.silent_for) return {TransferEnd::Silent, {}, code, *transfer.silent_for};
    if (transfer.sink_ended) return {TransferEnd::SinkEnded, {}, code, {}};
    if (code != CURLE_OK) return {TransferEnd::Failed, dynlib::curl_failure(curl, code, error_text), code, {}};
    // A reply without a body still shows its head.
    long status = 0;
    curl.curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (!transfer.head_given) {
        transfer.head.status = status;
        if (!transfer.give_head()) return {TransferEnd::SinkEnded, {}, code, {}};
    }
    return {TransferEnd::Complete, {}, code, {}};
}

}  // namespace velkora::ai
