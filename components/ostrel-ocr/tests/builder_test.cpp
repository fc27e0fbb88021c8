#include <gtest/gtest.h>

#include "ostrel-ocr/builder.hpp"

namespace ostrel::ocr {
namespace {

TEST(BuilderRange, BatchSizesFrom1To4096) {
    EXPECT_TRUE(validate_builder_range("image_batch_size", 1).has_value());
    EXPECT_TRUE(validate_builder_range("image_batch_size", 4096).has_value());
    for (std::size_t bad : {std::size_t{0}, std::size_t{4097}}) {
        auto refused = validate_builder_range("image_batch_size", bad);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().display(),
                  "invalid input: Validation failed in OSTRELOCRBuilder: field 'image_batch_size' expected 1..=4096, but got '" +
                      std::to_string(bad) + "'");
    }
}

}  // namespace
}  // namespace ostrel::ocr
