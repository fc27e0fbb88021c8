#pragma once
// One reader for the records with fixed fields: the object form (keys in any order, unknown keys
// skipped) and the array form (the values in field order, trailing values with a default left
// out).

#include <array>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"

#include "records/json_fields.hpp"

namespace velkora::ai::fields {

enum class Presence : std::uint8_t {
    Required,  // absent is a read error in both forms
    Optional,  // absent keeps the default: a missing key, a left-out trailing value
    Keyed,     // may be left out of an object, not out of an array (it has no default there)
};

template <class R>
struct Field {
    std::string_view key;
    Presence presence;
    Read<void> (*read)(R& record, const Json& value, const std::string& where);
};

template <class R, std::size_t N>
Read<R> read_record(const Json& value, std::string_view where, const std::array<Field<R>, N>& fields,
                    std::string_view expected, R record = R{}) {
    if (value.is_array()) {
        if (value.size() > N) {
            return shape_error(
                fmt::format("invalid length {}, expected at most {} elements at {}", value.size(), N, where));
        }
        for (std::size_t i = 0; i < N; ++i) {
            const Field<R>& field = fields[i];
            if (i >= value.size()) {
                if (field.presence != Presence::Optional) return missing_field(field.key, where);
                continue;
            }
            VELKORA_TRY_VOID(field.read(record, value[i], element_path(where, i)));
        }
        return record;
    }
    if (!value.is_object()) return type_error(value, expected, where);
    std::array<bool, N> seen{};
    for (const auto& [key, member] : value.items()) {
        for (std::size_t i = 0; i < N; ++i) {
            if (fields[i].key != key) continue;
            seen[i] = true;
            VELKORA_TRY_VOID(fields[i].read(record, member, member_path(where, key)));
        }
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (!seen[i] && fields[i].presence == Presence::Required) return missing_field(fields[i].key, where);
    }
    return record;
}

}  // namespace velkora::ai::fields
