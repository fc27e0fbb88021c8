#pragma once
// Arithmetic on the samples of pictures that every user of them shares.

#include <type_traits>

namespace velkora::image {

// The luma of a colour, 0.299 R + 0.587 G + 0.114 B, summed from the left in the type of its
// components (0 to 255 for byte samples given as doubles, 0 to 1 for components from 0 to 1).
// Floating point only: in an integer type the weights would be zero.
template <class Value>
    requires std::is_floating_point_v<Value>
constexpr Value luma(Value r, Value g, Value b) {
    return Value(0.299) * r + Value(0.587) * g + Value(0.114) * b;
}
// In single precision the weights are the nearest floats, as the literals 0.299f, … give them.
static_assert(float(0.299) == 0.299f && float(0.587) == 0.587f && float(0.114) == 0.114f);

}  // namespace velkora::image
