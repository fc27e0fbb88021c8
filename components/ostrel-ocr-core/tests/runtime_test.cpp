// Loading ONNX Runtime: the real library, and libraries that must be refused naming the file; the
// one pool its sessions share; the processors the process may use.

#include "ostrel-ocr-core/core/inference/runtime.hpp"

#include <sched.h>

#include <filesystem>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "ostrel-ocr-core/core/inference/ort_infer.hpp"
#include "ostrel-ocr-core/core/inference/session_settings.hpp"
#include "ostrel-ocr-core/utils/cores.hpp"
#include "ostrel-ocr-core/utils/ndarray.hpp"
#include "ostrel-ocr-core/utils/path_text.hpp"

#include "test_models.hpp"

namespace ostrel::ocr {
namespace {

TEST(RuntimeTest, LoadsOnceAndAgainFromTheSameLibrary) {
    testing::load_runtime();
    EXPECT_EQ(onnx_runtime_version(), "1.31.1");
    // The same file again (through the vendor link's target) is the runtime already loaded.
    auto again = load_onnx_runtime(std::filesystem::canonical(testing::runtime_library()));
    EXPECT_TRUE(again.has_value()) << again.error().message();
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
        for (const auto& text : c.mentions)
            EXPECT_NE(loaded.error().message().find(text), std::string::npos) << loaded.error().message();
    }
    // A refused library leaves the way open for the real one (when this process has not loaded it yet).
    testing::load_runtime();
}

TEST(RuntimeTest, AnotherLibraryAfterTheRuntimeIsRefused) {
    testing::load_runtime();
    auto other = load_onnx_runtime(OSTREL_FAKE_RUNTIME_OLD);
    ASSERT_FALSE(other.has_value());
    EXPECT_NE(other.error().message().find(OSTREL_FAKE_RUNTIME_OLD), std::string::npos) << other.error().message();
}

std::size_t thread_count() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

// Default sessions run on the environment's one pool, made when the runtime loaded: making and
// running them starts no thread. A session with threads of its own starts them (one fewer than
// its count, the running thread being one), which shows that the count sees such threads.
TEST(RuntimeTest, DefaultSessionsShareThePoolOfTheEnvironment) {
    testing::load_runtime();
    const Array input = Array::zeros({1, 3, 64, 64});
    const NamedInput inputs[] = {{"x", input.view()}};
    const std::size_t before = thread_count();
    std::vector<OrtInfer> sessions;
    for (int i = 0; i < 3; ++i) {
        auto made = create_ort_infer(testing::detector_model());
        ASSERT_TRUE(made.has_value()) << format_ocr_error(made.error());
        ASSERT_TRUE(run_ort_inference(*made, inputs).has_value());
        sessions.push_back(std::move(*made));
    }
    EXPECT_EQ(thread_count(), before);

    OrtInferConfig own;
    own.session = SessionSettings{};
    own.session->intra_threads = 3;
    auto with_threads = create_ort_infer_with_config(own, testing::detector_model());
    ASSERT_TRUE(with_threads.has_value()) << format_ocr_error(with_threads.error());
    EXPECT_EQ(thread_count(), before + 2);
}

TEST(UsableCoresTest, FollowsTheAffinityOfTheThread) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_GE(usable_cores(), 1u);
    EXPECT_LE(usable_cores(), static_cast<std::uint32_t>(CPU_COUNT(&all)));
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(usable_cores(), 1u);
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
}

TEST(PathTextTest, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(lossy_utf8("/models/модель.onnx"), "/models/модель.onnx");
    EXPECT_EQ(lossy_utf8("a\xFF"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(lossy_utf8("\xD0"), "\xEF\xBF\xBD");                                  // cut sequence
    EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}

}  // namespace
}  // namespace ostrel::ocr
