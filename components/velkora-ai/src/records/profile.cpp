/*
 * Turns a profile into JSON and back. Parsing starts from the default profile and overlays the
 * members it finds, stopping at the first one that fails, with the member's path passed along for
 * the error. Writing uses the same set of keys the reader knows, so a key added on one side
 * belongs on the other too.
 */
#include "velkora-ai/profile.hpp"

#include <cmath>

#include "velkora-expected/try.hpp"

#include "records/json_fields.hpp"

namespace velkora::ai {
namespace {

using namespace fields;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Headers stay a list of pairs, so their order and repeated names survive. One bad pair fails the
// whole list, and an empty array gives an empty list.
Read<Headers> read_headers(const Json& v, std::string_view where) {
    if (!v.is_array()) return type_error(v, "a sequence of [name, value] pairs", where);
    Headers out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::string at = element_path(where, i);
        // The size is checked before the elements are indexed, because indexing a const JSON array
        // past its end is undefined. Both strings report the path of the pair, not their place
        // within it.
        if (!v[i].is_array() || v[i].size() != 2) return type_error(v[i], "an array of two strings", at);
        VELKORA_TRY(auto name, read_string(v[i][0], at));
        VELKORA_TRY(auto value, read_string(v[i][1], at));
        out.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

// The match is exact, so "Auto" is refused. A value that is not a string equals none of the three
// and ends in the same type error.
Read<ToolMode> read_tools(const Json& v, std::string_view where) {
    if (v == "auto") return ToolMode::Auto;
    if (v == "on") return ToolMode::On;
    if (v == "off") return ToolMode::Off;
    return type_error(v, "one of \"auto\", \"on\", \"off\"", where);
}

// Sets the one field the key names and leaves the others as they are. The path in "at" serves the
// error only. The fields read through read_nullable are temperature, topP, maxOutputTokens and
// reasoningEffort, the same four that profile_json can write as null.
Read<void> read_member(Profile& p, const std::string& key, const Json& v, const std::string& at) {
    if (key == "id") return assign(p.id, read_string(v, at));
    if (key == "name") return assign(p.name, read_string(v, at));
    if (key == "baseUrl") return assign(p.base_url, read_string(v, at));
    if (key == "apiKey") return assign(p.api_key, read_string(v, at));
    if (key == "model") return assign(p.model, read_string(v, at));
    if (key == "temperature") return assign(p.temperature, read_nullable<double>(v, at, read_double));
    if (key == "topP") return assign(p.top_p, read_nullable<double>(v, at, read_double));
    if (key == "maxOutputTokens") {
        return assign(p.max_output_tokens, read_nullable<std::uint32_t>(v, at, read_u32));
    }
    if (key == "reasoningEffort") {
        return assign(p.reasoning_effort, read_nullable<std::string>(v, at, read_string));
    }
    if (key == "contextWindow") return assign(p.context_window, read_u32(v, at));
    if (key == "headers") return assign(p.headers, read_headers(v, at));
    if (key == "systemPrompt") return assign(p.system_prompt, read_string(v, at));
    if (key == "tools") return assign(p.tools, read_tools(v, at));
    if (key == "vision") return assign(p.vision, read_bool(v, at));
    if (key == "stream") return assign(p.stream, read_bool(v, at));
    if (key == "droppedParams") return assign(p.dropped_params, read_strings(v, at));
    if (key == "useMaxCompletionTokens") return assign(p.use_max_completion_tokens, read_bool(v, at));
    if (key == "locked") return assign(p.locked, read_strings(v, at));
    if (key == "managed") return assign(p.managed, read_bool(v, at));
    if (key == "platform") return assign(p.platform, read_bool(v, at));
    if (key == "modelPinned") return assign(p.model_pinned, read_bool(v, at));
    return {};  // unknown keys are skipped
}

// JSON has no form for NaN or infinity, so these are written as null, just like an unset value.
Json number_or_null(const std::optional<double>& value) {
    if (!value || !std::isfinite(*value)) return nullptr;
    return *value;
}

template <class T>
Json optional_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace

// Auto leaves the switch and shares the final return, so a value outside the enumerators is also
// named "auto".
std::string_view tool_mode_name(ToolMode mode) {
    switch (mode) {
        case ToolMode::On: return "on";
        case ToolMode::Off: return "off";
        case ToolMode::Auto: break;
    }
    return "auto";
}

// Sets just these three fields; the others keep what Profile itself gives them. parse_profile_at
// builds on this, so a change here also changes what a missing JSON key means.
Profile default_profile() {
    Profile p;
    p.name = std::string(kDefaultProfileName);
    p.base_url = std::string(kDefaultBaseUrl);
    p.context_window = kDefaultContextWindow;
    return p;
}

Profile clone_profile(const Profile& profile) { return profile; }

std::expected<Profile, JsonError> parse_profile(const Json& value) { return parse_profile_at(value, "profile"); }

// An empty object is valid and gives the default profile unchanged. No partly filled profile gets
// out: a failing member returns its error instead.
std::expected<Profile, JsonError> parse_profile_at(const Json& value, std::string_view where) {
    if (!value.is_object()) return type_error(value, "a profile object", where);
    Profile profile = default_profile();
    for (const auto& [key, member] : value.items()) {
        VELKORA_TRY_VOID(read_member(profile, key, member, member_path(where, key)));
    }
    return profile;
}

Json profile_json(const Profile& p) {
    Json headers = Json::array();
    // Each header becomes a two-element array, the shape read_headers demands.
    for (const auto& [name, value] : p.headers) headers.push_back(Json::array({name, value}));
    Json out = Json::object();
    out["id"] = p.id;
    out["name"] = p.name;
    out["baseUrl"] = p.base_url;
    // Without a key the member is left out altogether, rather than written as an empty string.
    if (!p.api_key.empty()) out["apiKey"] = p.api_key;
    out["model"] = p.model;
    out["temperature"] = number_or_null(p.temperature);
    out["topP"] = number_or_null(p.top_p);
    out["maxOutputTokens"] = optional_json(p.max_output_tokens);
    out["reasoningEffort"] = optional_json(p.reasoning_effort);
    out["contextWindow"] = p.context_window;
    out["headers"] = std::move(headers);
    out["systemPrompt"] = p.system_prompt;
    out["tools"] = tool_mode_name(p.tools);
    out["vision"] = p.vision;
    out["stream"] = p.stream;
    out["droppedParams"] = p.dropped_params;
    out["useMaxCompletionTokens"] = p.use_max_completion_tokens;
    out["locked"] = p.locked;
    out["managed"] = p.managed;
    out["platform"] = p.platform;
    out["modelPinned"] = p.model_pinned;
    return out;
}

}  // namespace velkora::ai
