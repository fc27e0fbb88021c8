#pragma once
// The description of an available Linux update package, as exchanged with the page and the feed.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "velkora-json/json_text.hpp"

namespace velkora {

struct UpdateInfo {
    std::string version;
    std::string notes;
    std::optional<std::string> pub_date;
    std::string url;
    std::string sha256;
    std::uint64_t size = 0;
    std::string package;

    bool operator==(const UpdateInfo&) const = default;
};

// Reads the record: "version" and "url" are required; "notes", "sha256" and "package" default to
// "", "pubDate" to null and "size" to 0; other members are ignored. Error: a Shape error with the
// reader's English description ("missing field `url`", "invalid type: ...").
std::expected<UpdateInfo, JsonError> read_update_info(const Json& value);

// The record with its keys in order; "pubDate" is null when absent.
Json update_info_json(const UpdateInfo& info);

}  // namespace velkora
