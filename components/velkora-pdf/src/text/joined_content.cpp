/*
 * Joins a page's content streams into one byte string and records which stream each range came
 * from, so a position can be traced back to its stream.
 */
#include "velkora-pdf/joined_content.hpp"

namespace velkora::pdf {

JoinedContent concat_content_streams(std::vector<std::pair<ObjectId, std::string>> streams) {
    JoinedContent joined;
    if (streams.size() == 1) {
        // The one stream's bytes are the joined bytes: taken over, not copied.
        auto& [id, bytes] = streams.front();
        joined.bytes = std::move(bytes);
        joined.segments.push_back(ContentSegment{id, 0, joined.bytes.size()});
        return joined;
    }
    std::size_t total = 0;
    for (const auto& stream : streams) total += stream.second.size() + 1;
    joined.bytes.reserve(total);
    joined.segments.reserve(streams.size());
    for (auto& [id, bytes] : streams) {
        // Separators lie outside the segments: "q" and "Q" give "q\nQ" with ranges 0 to 1 and 2 to
        // 3.
        if (!joined.bytes.empty()) joined.bytes.push_back('\n');
        const std::uint64_t start = joined.bytes.size();
        joined.bytes.append(bytes);
        joined.segments.push_back(ContentSegment{id, start, joined.bytes.size()});
        std::string().swap(bytes);
    }
    return joined;
}

}  // namespace velkora::pdf
