/*
 * Reads settings from JSON text or from an already parsed value, and writes them back. Both
 * readers share one member function, so a key added there is known to both.
 */
#include "velkora-ai/settings.hpp"

#include "records/json_fields.hpp"

namespace velkora::ai {
namespace {

using namespace fields;

Read<std::vector<Profile>> read_profiles(const Json& v, std::string_view where) {
    return read_sequence<Profile>(v, where, "a sequence of profiles", parse_profile_at);
}

// A key that is not listed counts as success and changes nothing. The bare key serves as the error
// path, since these members sit at the top level.
Read<void> read_settings_member(Settings& settings, const std::string& key, const Json& v) {
    if (key == "profiles") return assign(settings.profiles, read_profiles(v, key));
    if (key == "active") return assign(settings.active, read_string(v, key));
    if (key == "consents") return assign(settings.consents, read_strings(v, key));
    return {};
}

}  // namespace

std::expected<Settings, JsonError> parse_settings(std::string_view text) {
    return read_object_text<Settings>(text, "a settings object", read_settings_member);
}

std::expected<Settings, JsonError> parse_settings_value(const Json& value) {
    return read_object<Settings>(value, "a settings object", read_settings_member);
}

// The result carries an API key for each profile that has one, because profile_json writes it.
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
    // Indents by two spaces and keeps non-ASCII text unescaped. The replace handler turns invalid
    // UTF-8 into the replacement character, where the default handler would throw.
    return settings_json(settings).dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace velkora::ai
