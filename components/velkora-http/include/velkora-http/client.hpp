#pragma once
// The program's one HTTP client: one exchange under a peer's policy, the reply handed to a sink
// as it arrives, a stop token that ends the transfer at once, also while the server says nothing.

#include <expected>
#include <stop_token>

#include "velkora-http/error.hpp"
#include "velkora-http/policy.hpp"
#include "velkora-http/request.hpp"

namespace velkora::http {

// Runs one exchange; answers the final reply's head, whatever its status. A stop asked before
// the start sends nothing. Callable from any thread; blocks until the transfer ends.
std::expected<Head, HttpError> exchange(const Policy& policy, const Request& request, const Sink& sink,
                                        std::stop_token stop = {});

}  // namespace velkora::http
