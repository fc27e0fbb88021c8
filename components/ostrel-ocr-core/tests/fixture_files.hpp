/*
 * Gives tests their inputs and expected values from files. Both readers resolve a name through
 * fixture() and throw std::runtime_error naming the file when it can't be read, so a missing
 * fixture fails the test at once. same_bits returns an AssertionResult, so a caller wraps it in
 * EXPECT_TRUE to see its message.
 */
#pragma once
// Reading the generated fixtures: PPM pictures as RGB pictures, float32 files as values, and a
// bit-for-bit comparison of tensors that names the first difference.

#include <bit>
#include <cstring>
#include <fstream>
#include <span>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ostrel-ocr-core/utils/image.hpp"
#include "velkora-test-support/ppm.hpp"

#include "test_models.hpp"

namespace ostrel::ocr::testing {

inline RgbImage read_picture(const std::string& name) {
    auto picture = velkora::testing::read_ppm(fixture(name));
    if (!picture) throw std::runtime_error("no picture " + name);
    return RgbImage(picture->width, picture->height, std::move(picture->samples));
}

inline std::vector<float> read_f32(const std::string& name) {
    std::ifstream in(fixture(name), std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("no tensor " + name);
    // Opening with ate leaves the position at the end, so tellg is the byte count; 10 bytes give 2
    // values.
    std::vector<float> values(static_cast<std::size_t>(in.tellg()) / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
    return values;
}

inline ::testing::AssertionResult same_bits(std::span<const float> actual, std::span<const float> expected) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size();
    // Bit patterns tell 0.0 from -0.0 and let identical NaNs match, which == would not.
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (std::bit_cast<std::uint32_t>(actual[i]) != std::bit_cast<std::uint32_t>(expected[i]))
            return ::testing::AssertionFailure() << "value " << i << ": " << actual[i] << " against " << expected[i];
    return ::testing::AssertionSuccess();
}

}  // namespace ostrel::ocr::testing
