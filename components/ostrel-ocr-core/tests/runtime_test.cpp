// Loading ONNX Runtime: the real library, and libraries that must be refused naming the file.

#include <gtest/gtest.h>

#include "ostrel-ocr-core/core/inference/runtime.hpp"
#include "ostrel-ocr-core/utils/path_text.hpp"
#include "test_models.hpp"

namespace ostrel::ocr {
namespace {

TEST(RuntimeTest, LoadsOnceAndAgainFromTheSameLibrary) {
    testing::load_runtime();
    EXPECT_EQ(onnx_runtime_version(), "1.31.1");
    // The same file again (through the vendor link's target) is the runtime already loaded.
    auto again = load_onnx_runtime(std::filesystem::canonical(testing::runtime_library()));
    EXPECT_TRUE(again.has_value()) << again.error();
}

TEST(RuntimeTest, RefusesLibrariesThatAreNotTheRuntime) {
    struct Case {
        const char* library;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {OSTREL_FAKE_RUNTIME_NO_ENTRY, {OSTREL_FAKE_RUNTIME_NO_ENTRY, "OrtGetApiBase"}},
        {OSTREL_FAKE_RUNTIME_OLD, {OSTREL_FAKE_RUNTIME_OLD, "1.23", "1.22.0"}},
        {"/nonexistent/libonnxruntime.so", {"«/nonexistent/libonnxruntime.so»"}},
    };
    for (const auto& c : cases) {
        auto loaded = load_onnx_runtime(c.library);
        ASSERT_FALSE(loaded.has_value()) << c.library;
        for (const auto& text : c.mentions) EXPECT_NE(loaded.error().find(text), std::string::npos) << loaded.error();
    }
    EXPECT_EQ(onnx_runtime_version(), "");
    // A refused library leaves the way open for the real one.
    testing::load_runtime();
}

TEST(RuntimeTest, AnotherLibraryAfterTheRuntimeIsRefused) {
    testing::load_runtime();
    auto other = load_onnx_runtime(OSTREL_FAKE_RUNTIME_OLD);
    ASSERT_FALSE(other.has_value());
    EXPECT_NE(other.error().find(OSTREL_FAKE_RUNTIME_OLD), std::string::npos) << other.error();
}

TEST(PathTextTest, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(lossy_utf8("/models/модель.onnx"), "/models/модель.onnx");
    EXPECT_EQ(lossy_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(lossy_utf8("\xD0"), "\xEF\xBF\xBD");            // cut sequence
    EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}

}  // namespace
}  // namespace ostrel::ocr
