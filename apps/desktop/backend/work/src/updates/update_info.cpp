/*
 * Converts an update record between JSON and UpdateInfo in both directions. Reading returns the
 * first shape error it meets and ignores members it does not know. Writing puts out the same set
 * of members each time, so a record handed out can be read back.
 */
#include "velkora-work/updates/update_info.hpp"

#include <fmt/format.h>

namespace velkora {
namespace {

// The bare std::unexpected converts to either result type used here, std::expected of void or of
// UpdateInfo.
std::unexpected<JsonError> shape_error(std::string text) {
    return std::unexpected<JsonError>(JsonError{JsonErrorKind::Shape, std::move(text)});
}

std::unexpected<JsonError> mismatch(const Json& value, std::string_view expected, std::string_view key) {
    return shape_error(
        fmt::format("invalid type: {}, expected {} for field `{}`", describe_json(value), expected, key));
}

// A string member: required ones fail when missing; null is a wrong type for every one of them.
std::expected<void, JsonError> text_member(const Json& object, std::string_view key, bool required, std::string& out) {
    const auto it = object.find(key);
    if (it == object.end()) {
        if (required) return shape_error(fmt::format("missing field `{}`", key));
        return {};
    }
    if (!it->is_string()) return mismatch(*it, "a string", key);
    out = it->get<std::string>();
    return {};
}

}  // namespace

std::expected<UpdateInfo, JsonError> read_update_info(const Json& value) {
    if (!value.is_object())
        return shape_error(fmt::format("invalid type: {}, expected struct UpdateInfo", describe_json(value)));
    UpdateInfo info;
    // The members are checked in this order, so with several bad ones the first in the list is
    // reported; an absent optional one leaves its field as it was constructed.
    for (auto [key, required, field] :
         {std::tuple<std::string_view, bool, std::string*>{"version", true, &info.version},
          {"notes", false, &info.notes},
          {"url", true, &info.url},
          {"sha256", false, &info.sha256},
          {"package", false, &info.package}}) {
        if (auto read = text_member(value, key, required, *field); !read) {
            return std::unexpected<JsonError>(std::move(read.error()));
        }
    }
    // Here null means the same as absent, unlike for the text members above, because
    // update_info_json() writes null for a missing date.
    if (const auto it = value.find("pubDate"); it != value.end() && !it->is_null()) {
        if (!it->is_string()) return mismatch(*it, "a string or null", "pubDate");
        info.pub_date = it->get<std::string>();
    }
    // A missing size is no error here; LinuxUpdater::read_offer() is what refuses a size of 0.
    if (const auto it = value.find("size"); it != value.end()) {
        const auto size = json_unsigned(*it);
        if (!size) return mismatch(*it, "u64", "size");
        info.size = *size;
    }
    return info;
}

Json update_info_json(const UpdateInfo& info) {
    Json out = Json::object();
    out["version"] = info.version;
    out["notes"] = info.notes;
    out["pubDate"] = info.pub_date ? Json(*info.pub_date) : Json(nullptr);
    out["url"] = info.url;
    out["sha256"] = info.sha256;
    out["size"] = info.size;
    out["package"] = info.package;
    return out;
}

}  // namespace velkora
