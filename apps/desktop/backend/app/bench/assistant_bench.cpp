// An assistant turn on a 300-page text document: from ai_send to the first "delta" of the answer,
// against a scripted model server on the loopback, beside curl's time to the first byte of the
// same server's answer.
//
// The document is made when the program starts (components/velkora-pdf/bench/make_text_pdf.py)
// and opened once; each iteration sends a message and waits for the first piece of the streamed
// answer, then for the turn's end. The first send gathers the whole document's blocks, the later
// ones reuse them. The peer posts to the same server with curl and reads time_starttransfer (no
// process start counted). Counters: first_send_ms, ours_ms (the median), curl_first_byte_ms and
// x_curl_first_byte (how many times faster we are).

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app_fixture.hpp"
#include "bench_support.hpp"
#include "commands/assistant/assistant_fixtures.hpp"
#include "text_document.hpp"

using velkora::Json;
using velkora::test_support::Harness;
using namespace velkora::test_support;

namespace {

constexpr int kPages = 300;

const velkora::pdf::bench::TextDocument& inputs() {
    static const velkora::pdf::bench::TextDocument document = velkora::pdf::bench::make_text_document(
        "velkora-assistant-bench", kPages);
    return document;
}

// The median of curl's time to the first byte of the server's answer, in milliseconds.
double curl_first_byte_ms(const std::string& url) {
    std::vector<double> times;
    for (int i = 0; i < velkora::pdf::bench::kPeerRuns; ++i) {
        FILE* pipe = ::popen(("curl -s -N -o /dev/null -w '%{time_starttransfer}' -X POST -H 'Content-Type: "
                              "application/json' -d '{\"stream\":true}' '" +
                              url + "'")
                                 .c_str(),
                             "r");
        if (pipe == nullptr) return -1;
        char buffer[64] = {};
        const std::size_t read = std::fread(buffer, 1, sizeof buffer - 1, pipe);
        if (::pclose(pipe) != 0 || read == 0) return -1;
        times.push_back(std::stod(std::string(buffer, read)) * 1000.0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Counts the "delta" events of the turns; wakes whoever waits for the next one.
struct FirstDelta {
    std::mutex lock;
    std::condition_variable seen;
    std::size_t deltas = 0;

    void wait_after(std::size_t count) {
        std::unique_lock guard(lock);
        seen.wait(guard, [&] { return deltas > count; });
    }
};

void BM_AssistantSendToFirstDeltaOver300Pages(benchmark::State& state) {
    const auto& in = inputs();
    ScriptedServer server;
    server.route("POST", kCompletions, {answer_reply({"Первый ", "ответ."})});
    velkora::testing::ScopedEnv no_proxy{"no_proxy", "127.0.0.1"};
    Harness h;
    FirstDelta first;
    h.shell.set_event_listener([&first](const velkora::FakeShell::Event& event) {
        if (event.name != "ai-event" || event.payload["type"] != "delta") return;
        std::lock_guard guard(first.lock);
        ++first.deltas;
        first.seen.notify_all();
    });
    const auto settings = h.call("ai_settings_set", profile_settings(server.base() + "/v1"));
    const auto view = h.call("open_document", Json{{"path", in.file.string()}, {"password", nullptr}});
    if (!settings || !view) {
        state.SkipWithError("the profile or the document was refused");
        return;
    }
    const std::uint64_t doc = (*view)["id"].get<std::uint64_t>();
    const auto chat = h.call("ai_chat_open", Json{{"scope", document_scope(doc)}});
    if (!chat) {
        state.SkipWithError(chat.error().text().c_str());
        return;
    }
    const std::string chat_id = (*chat)["id"].get<std::string>();
    const double peer_ms = curl_first_byte_ms(server.base() + kCompletions);
    std::vector<double> ours;
    for (auto _ : state) {
        std::size_t before = 0;
        {
            std::lock_guard guard(first.lock);
            before = first.deltas;
        }
        const auto start = std::chrono::steady_clock::now();
        if (auto sent = h.call("ai_send", send_args(doc, chat_id, "Что в документе?")); !sent) {
            state.SkipWithError(sent.error().text().c_str());
            return;
        }
        first.wait_after(before);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ours.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        h.state().work.jobs.wait_all();
    }
    // The first send gathers the document's blocks; the later ones reuse them.
    state.counters["first_send_ms"] = ours.empty() ? 0 : ours.front();
    std::sort(ours.begin(), ours.end());
    const double ours_ms = ours.empty() ? 0 : ours[ours.size() / 2];
    state.counters["ours_ms"] = ours_ms;
    if (peer_ms > 0) {
        state.counters["curl_first_byte_ms"] = peer_ms;
        state.counters["x_curl_first_byte"] = peer_ms / ours_ms;
    }
}
BENCHMARK(BM_AssistantSendToFirstDeltaOver300Pages)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    return velkora::pdf::bench::run_benchmarks(argc, argv, [] { return inputs().folder; });
}
