#pragma once
// One HTTP request, and the sink that takes its reply as it arrives.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velkora::http {

enum class Method : std::uint8_t { Get, Post, Delete };

struct Request {
    Method method = Method::Get;
    std::string url;
    // Sent as "name: value". A header with an empty value is not sent, and keeps the client from
    // adding one of that name itself ("Content-Type" of a body-less POST).
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // sent with Post
};

// The status line and the headers the program reads of the final reply (after any 1xx).
struct Head {
    long status = 0;
    std::optional<std::string> content_type;
    std::optional<std::string> location;
};

// Takes the reply as it arrives. `on_head` is called once, before the first bytes of the body
// (also for an empty body); `on_data` with each piece of the body. Either answering false ends
// the transfer. An empty function accepts everything.
struct Sink {
    std::function<bool(const Head& head)> on_head;
    std::function<bool(std::string_view piece)> on_data;
};

}  // namespace velkora::http
