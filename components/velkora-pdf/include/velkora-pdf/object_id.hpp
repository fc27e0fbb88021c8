#pragma once
// The number and generation of an indirect object.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

namespace velkora::pdf {

struct ObjectId {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;

    friend auto operator<=>(const ObjectId&, const ObjectId&) = default;
};

// Generations read from a file are clamped into 16 bits: anything larger is stored as 65535.
inline constexpr std::uint16_t clamp_generation(std::uint64_t generation) {
    return generation > std::numeric_limits<std::uint16_t>::max() ? std::numeric_limits<std::uint16_t>::max()
                                                                  : static_cast<std::uint16_t>(generation);
}

}  // namespace velkora::pdf

template <>
struct std::hash<velkora::pdf::ObjectId> {
    std::size_t operator()(const velkora::pdf::ObjectId& id) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t{id.number} << 16) | id.generation);
    }
};
