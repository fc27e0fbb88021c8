// The chat list over 1,000 stored chats beside `jq -c '{id,docKey,updated}'` over the same files.
//
// Each chat holds twelve exchanges (a user item, a tool item and an answer with its loci, and
// the model messages), about 8 KB of JSON. Each iteration lists the folder as the chat list
// does: every file read, parsed and summarised, the rows sorted. The peer reads every file and
// prints three of its fields (its time includes process start). Counters: ours_ms, jq_ms,
// x_jq (how many times faster we are) and chats.

#include "velkora-work/assistant/chat_store.hpp"

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "velkora-ai/chat_rules.hpp"

#include "app_fixture.hpp"
#include "bench_support.hpp"

namespace fs = std::filesystem;
using velkora::pdf::bench::PeerComparison;

namespace {

constexpr int kChats = 1000;
constexpr int kExchanges = 12;

velkora::ai::Chat sample_chat(int number) {
    velkora::ai::Chat chat;
    chat.doc_key = "/home/u/документы/договор-" + std::to_string(number % 50) + ".pdf";
    chat.id = velkora::ai::chat_id_for(chat.doc_key, static_cast<std::uint32_t>(number / 50));
    chat.doc_name = "договор-" + std::to_string(number % 50) + ".pdf";
    chat.title = "Проверь сроки оплаты и штрафы в разделе 4";
    chat.created = 1'700'000'000;
    chat.updated = 1'700'000'000 + static_cast<std::uint64_t>(number) * 37 % 9973;
    for (int i = 0; i < kExchanges; ++i) {
        chat.messages.push_back(
            {{"role", "user"}, {"content", "Что сказано о сроках в пункте " + std::to_string(i) + "?"}});
        chat.messages.push_back(
            {{"role", "assistant"},
             {"content", "В пункте говорится, что оплата вносится в течение десяти рабочих дней [b12]."}});
        chat.items.push_back({velkora::ai::Item::User{"Что сказано о сроках?"}});
        chat.items.push_back({velkora::ai::Item::Tool{"Искал «срок»: 4 места"}});
        velkora::ai::Item::Assistant answer{"Оплата вносится в течение десяти рабочих дней [b12].", {}, "gpt-m"};
        answer.loci["b12"] = velkora::ai::Locus{3, {101, 102, 103, 104, 105, 106}};
        chat.items.push_back({std::move(answer)});
    }
    return chat;
}

const fs::path& chats_data_folder() {
    static const fs::path folder = [] {
        const fs::path data = fs::temp_directory_path() / "velkora-chat-store-bench";
        fs::remove_all(data);
        for (int i = 0; i < kChats; ++i) {
            velkora::ai::Chat chat = sample_chat(i);
            if (!velkora::save_chat(data, chat)) std::abort();
        }
        return data;
    }();
    return folder;
}

void BM_ListThousandChats(benchmark::State& state) {
    const fs::path& data = chats_data_folder();
    const std::string files = (velkora::chats_folder(data) / "*.json").string();
    PeerComparison peer(state, "jq", {"sh", "-c", "jq -c '{id,docKey,updated}' " + files + " > /dev/null"});
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = velkora::list_chats(data).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["chats"] = static_cast<double>(rows);
}
BENCHMARK(BM_ListThousandChats)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    return velkora::pdf::bench::run_benchmarks(argc, argv, [] { return chats_data_folder(); });
}
