#pragma once
// The content streams of a page (or the one stream of a form XObject) joined into one byte
// sequence, with the place of each stream in it, so that offsets found in the joined bytes can
// be mapped back to a stream.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velkora-pdf/object_id.hpp"

namespace velkora::pdf {

// One stream's bytes inside the joined content: [start, end).
struct ContentSegment {
    ObjectId stream;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const ContentSegment&, const ContentSegment&) = default;
};

struct JoinedContent {
    // The decoded streams in order; one line feed before each stream once the bytes are not
    // empty. Separators belong to no segment.
    std::string bytes;
    std::vector<ContentSegment> segments;
    friend bool operator==(const JoinedContent&, const JoinedContent&) = default;
};

// Joins the streams in order; consumes them.
JoinedContent concat_content_streams(std::vector<std::pair<ObjectId, std::string>> streams);

}  // namespace velkora::pdf
