#pragma once
// Streams of the reader's edge cases with the reply each must give, shared by the reader's own
// test (fed in random splits), the client's test over HTTP and the check by the official npm
// client.

#include <string>
#include <vector>

#include "velkora-ai/client.hpp"

namespace velkora::ai::testing {

struct StreamCase {
    std::string name;
    std::string body;
    ChatReply reply;
    std::vector<std::string> deltas;
    bool well_formed = true;  // what every client reads alike (the npm client's check)
    // Whether the stream ends with its end mark or a finish reason. One that does not was cut
    // off: the client answers CutOff, with the reply's content as what arrived.
    bool ends = true;
};

std::vector<StreamCase> stream_cases();

}  // namespace velkora::ai::testing
