// One document read by eight threads at once: every thread sees the same objects as a reader
// alone. Run under ThreadSanitizer by `make test-tsan`.

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"

#include "test_support.hpp"

namespace velkora::pdf {
namespace {

using testing::fixture_path;
using testing::read_file;

constexpr int kThreads = 8;

// A failed open marks the test as failed but lets it go on and returns nullptr, so the caller must
// check the pointer.
std::unique_ptr<PdfDocument> open_file(const std::string& name, std::optional<std::string> password) {
    auto doc = load_pdf_document(read_file(fixture_path(name)), std::move(password));
    EXPECT_TRUE(doc.has_value()) << name;
    return doc ? std::move(*doc) : nullptr;
}

std::vector<std::uint32_t> numbers_of(const PdfDocument& doc) {
    std::vector<std::uint32_t> numbers;
    for (const auto& [number, entry] : doc.xref().entries) numbers.push_back(number);
    std::ranges::sort(numbers);
    return numbers;
}

// Each thread loads every object, starting at a different place, and keeps what it got.
void expect_concurrent_loads_agree(const std::string& name, std::optional<std::string> password) {
    // The reference results come from a second instance that the threads never touch.
    auto expected_doc = open_file(name, password);
    auto shared_doc = open_file(name, password);
    ASSERT_TRUE(expected_doc && shared_doc);
    const std::vector<std::uint32_t> numbers = numbers_of(*shared_doc);
    // The outer vector gets its full size before a thread starts, and each thread writes to its
    // own element, so no lock is needed.
    std::vector<std::vector<std::optional<PdfObject>>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto& mine = seen[static_cast<std::size_t>(t)];
            mine.resize(numbers.size());
            for (std::size_t k = 0; k < numbers.size(); ++k) {
                // The index wraps, so each thread still visits every object once: with 20 objects,
                // thread 3 starts at 21 % 20 = 1 and ends at 0.
                const std::size_t i = (k + static_cast<std::size_t>(t) * 7) % numbers.size();
                auto object = load_object(*shared_doc, numbers[i], 0);
                // A failed load leaves the slot empty, and the check below accepts that only where
                // the lone reader fails too.
                if (object) mine[i] = std::move(*object);
            }
            (void)next_object_number(*shared_doc);
        });
    }
    for (auto& thread : threads) thread.join();

    for (std::size_t i = 0; i < numbers.size(); ++i) {
        auto expected = load_object(*expected_doc, numbers[i], 0);
        for (int t = 0; t < kThreads; ++t) {
            const auto& got = seen[static_cast<std::size_t>(t)][i];
            ASSERT_EQ(got.has_value(), expected.has_value()) << name << " object " << numbers[i];
            if (got) {
                EXPECT_EQ(*got, *expected) << name << " object " << numbers[i];
            }
        }
    }
    // Eight threads took eight different numbers.
    const std::uint32_t next = *next_object_number(*shared_doc);
    // The untouched document still gives the starting number n. The threads took n to n + 7 from
    // the shared one, so its ninth call gives n + 8; a number handed out twice would leave it
    // lower.
    EXPECT_EQ(next, *next_object_number(*expected_doc) + kThreads);
}

TEST(DocumentThreads, EightThreadsLoadObjectsOfOneEncryptedDocument) {
    expect_concurrent_loads_agree("enc-r6-objstm.pdf", "user");
}

TEST(DocumentThreads, EightThreadsLoadObjectsOfOneDocumentWithObjectStreams) {
    expect_concurrent_loads_agree("pages-tree-objstm.pdf", std::nullopt);
}

}  // namespace
}  // namespace velkora::pdf
