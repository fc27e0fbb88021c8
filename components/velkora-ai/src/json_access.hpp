#pragma once
// Lenient lookups in JSON a server or a model sent: a member that is missing or of another type
// counts as none, so the reader decides what none means.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velkora::ai::access {

// The member of an object; none for anything else.
inline const nlohmann::json* member(const nlohmann::json* value, std::string_view key) {
    if (value == nullptr || !value->is_object()) return nullptr;
    const auto it = value->find(key);
    return it == value->end() ? nullptr : &*it;
}
inline const nlohmann::json* member(const nlohmann::json& value, std::string_view key) { return member(&value, key); }

inline const std::string* as_string(const nlohmann::json* value) {
    return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// A JSON integer from 0 to 2^64-1; none for anything else.
inline std::optional<std::uint64_t> as_unsigned(const nlohmann::json* v) {
    if (v == nullptr) return std::nullopt;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v->get<std::int64_t>());
    return std::nullopt;
}

}  // namespace velkora::ai::access
