#include "velkora-ai/settings.hpp"

#include "records/json_fields.hpp"

namespace velkora::ai {
namespace {

using namespace fields;

Read<std::vector<Profile>> read_profiles(const Json& v, std::string_view where) {
    return read_sequence<Profile>(v, where, "a sequence of profiles", parse_profile_at);
}

}  // namespace

std::expected<Settings, JsonError> parse_settings(std::string_view text) {
    return read_object_text<Settings>(text, "a settings object", [](Settings& settings, const std::string& key, const Json& v) -> Read<void> {
        if (key == "profiles") return assign(settings.profiles, read_profiles(v, key));
        if (key == "active") return assign(settings.active, read_string(v, key));
        if (key == "consents") return assign(settings.consents, read_strings(v, key));
        return {};
    });
}

Json settings_json(const Settings& settings) {
    Json profiles = Json::array();
    for (const Profile& p : settings.profiles) profiles.push_back(profile_json(p));
    Json out = Json::object();
    out["profiles"] = std::move(profiles);
    out["active"] = settings.active;
    out["consents"] = settings.consents;
    return out;
}

std::string format_settings(const Settings& settings) {
    return settings_json(settings).dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace velkora::ai
