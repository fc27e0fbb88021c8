// Starting runs when their thread is held back or refused: a second enhancement of the same
// generation is refused while the first runs, and a refused thread leaves nothing running or
// pending.

#include <mutex>
#include <system_error>

#include <gtest/gtest.h>

#include "velkora-work/recognition/background.hpp"
#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"
#include "commands/recognition/recognition_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

Json open_scan(Harness& h, const std::string& name) {
    return h.call("open_document", Json{{"path", scan(name).string()}}).value();
}

void refuse_threads(AppState& state) {
    state.work.jobs.set_thread_factory([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "поток не создан");
    });
}

}  // namespace

TEST(EnhanceStart, ASecondStartWhileTheRunGoesIsRefused) {
    Harness h({"velkora"}, {}, engines_with_pdfium());
    std::mutex lock;
    std::vector<std::function<void()>> held;
    h.state().work.jobs.set_thread_factory([&](std::function<void()> body) {
        std::lock_guard guard(lock);
        held.push_back(std::move(body));
        return std::thread();
    });
    open_scan(h, "skewed.pdf");
    const Json started = h.call("enhance_document").value();
    EXPECT_EQ(started["enhance"]["running"], true);
    EXPECT_EQ(h.call("enhance_document").error().text(), "Улучшение уже идёт");
    for (auto& body : held) body();  // the run, on this thread
    const Json applied = h.call("enhance_document").value();
    EXPECT_EQ(applied["enhance"]["applied"], true);
    EXPECT_EQ(applied["enhance"]["ready"], true);
    EXPECT_EQ(applied["enhance"]["done"], 1);
    ASSERT_EQ(h.shell.events().size(), 1u);
    EXPECT_EQ(h.shell.events()[0].name, "enhance-progress");
}

TEST(EnhanceStart, ARefusedThreadLeavesTheStateIdleAndAnswersWhy) {
    Harness h({"velkora"}, {}, engines_with_pdfium());
    open_scan(h, "skewed.pdf");
    refuse_threads(h.state());
    const auto refused = h.call("enhance_document");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text().find("поток не создан"), std::string::npos);
    EXPECT_EQ(h.call("restore_original").value()["enhance"]["running"], false);
}

TEST(RecognitionStart, ARefusedThreadLeavesNoPagePending) {
    Harness h({"velkora"}, {}, engines_with_pdfium());
    h.state().work.ocr_engine = std::make_shared<const OcrEngine>();
    h.state().documents.ocr_error = std::nullopt;
    refuse_threads(h.state());
    open_scan(h, "two-scans.pdf");
    const SharedSession session = h.state().documents.open_documents.lock()->documents.front();
    DocumentLock document(session);
    const auto recognition = document->recognition->lock();
    EXPECT_TRUE(recognition->pending_identities.empty());
    EXPECT_FALSE(recognition->running);
    EXPECT_EQ(recognition->page_identities, (std::vector<std::uint64_t>{0, 1}));
}
