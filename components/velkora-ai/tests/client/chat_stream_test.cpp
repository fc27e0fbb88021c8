/*
 * Feeds chat streams held in memory to the streaming reader and compares the reply, the text
 * deltas and the error texts. Most bodies go through one helper that cuts them at given offsets,
 * feeds the pieces in order and finishes the reader unless a feed failed. The shared edge cases
 * run through it with many different cuts, because a reply must not depend on where the transport
 * splits the bytes. Tests that need the result of a single feed drive the reader directly. The
 * last test also holds the parser of plain replies to the limits on tool calls.
 */
#include "velkora-ai/chat_stream.hpp"

#include <random>

#include <gtest/gtest.h>

#include "client/stream_cases.hpp"

using namespace velkora::ai;
using velkora::ai::testing::stream_cases;

namespace {

// The deltas stay in the order the reader gave them, and those received before an error are kept
// beside it.
struct Read {
    std::expected<ChatReply, AiError> reply;
    std::vector<std::string> deltas;
};

// Feeds the body in pieces cut at the given offsets.
Read read_in_pieces(const std::string& body, std::vector<std::size_t> cuts, std::stop_token stop = {}) {
    Read out{ChatReply{}, {}};
    ChatStreamReader reader([&](std::string_view piece) { out.deltas.emplace_back(piece); }, stop);
    // Sorting keeps cut - from from wrapping below zero, and the body's size goes in last so that
    // the tail is fed too. For "abcdef" with cuts {4, 2, 2} the pieces are "ab", "", "cd" and
    // "ef": a repeated cut feeds an empty piece, which must do no harm.
    std::sort(cuts.begin(), cuts.end());
    std::size_t from = 0;
    cuts.push_back(body.size());
    for (const std::size_t cut : cuts) {
        auto fed = reader.feed(std::string_view(body).substr(from, cut - from));
        from = cut;
        // The first failed feed gives the result; finish() is not called after it, so it cannot
        // replace that error.
        if (!fed) {
            out.reply = std::unexpected(fed.error());
            return out;
        }
    }
    out.reply = reader.finish();
    return out;
}

}  // namespace

TEST(ChatStream, EdgeCasesGiveTheSameReplyInAnySplit) {
    // The fixed seed gives the same cuts in each run, so a failing split can be repeated.
    std::mt19937 random(20240611);
    for (const auto& c : stream_cases()) {
        // The first split has no cuts: the whole body arrives in one piece.
        std::vector<std::vector<std::size_t>> splits = {{}};
        std::vector<std::size_t> every_byte;
        // Cuts at 1 to size - 1 make pieces of one byte, which also part the bytes of a Cyrillic
        // letter and the CR from its LF.
        for (std::size_t i = 1; i < c.body.size(); ++i) every_byte.push_back(i);
        splits.push_back(every_byte);
        for (int round = 0; round < 30; ++round) {
            std::vector<std::size_t> cuts;
            const std::size_t count = random() % 12;
            // The check for an empty body keeps the remainder from dividing by zero.
            for (std::size_t k = 0; k < count && !c.body.empty(); ++k) cuts.push_back(random() % c.body.size());
            splits.push_back(cuts);
        }
        for (const auto& cuts : splits) {
            const Read read = read_in_pieces(c.body, cuts);
            ASSERT_TRUE(read.reply) << c.name << ": " << format_ai_error(read.reply.error());
            EXPECT_EQ(*read.reply, c.reply) << c.name;
            EXPECT_EQ(read.deltas, c.deltas) << c.name;
        }
    }
}

TEST(ChatStream, ErrorsEndTheStream) {
    const auto error_of = [](const std::string& body) {
        const Read read = read_in_pieces(body, {});
        return read.reply ? std::string("ok") : format_ai_error(read.reply.error());
    };
    // The error object carries no code of its own, and the message then reports 500. The delta
    // received before it does not turn the result into a success.
    EXPECT_EQ(error_of("data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n\ndata: "
                       "{\"error\":{\"message\":\"перегружен\"}}\n\n"),
              "сервер модели ответил 500: перегружен");
    // The byte FF cannot occur in UTF-8. It ends the stream, unlike a line of broken JSON, which
    // is skipped.
    EXPECT_EQ(error_of("data: {\"choices\":[{\"delta\":{\"content\":\"\xFF\"}}]}\n\n"),
              "нет связи с сервером модели: поток оборвался: в ответе не UTF-8");
    // A line beyond the bound ends the stream, whatever its pieces.
    std::string long_line = "data: \"" + std::string(kStreamPartLimit, 'x');
    ChatStreamReader reader({}, {});
    std::expected<void, AiError> fed;
    // Pieces of 1 MiB go in until one is refused, and the loop then leaves that error in fed.
    // substr shortens the last piece to what remains.
    for (std::size_t at = 0; at < long_line.size() && fed; at += 1 << 20)
        fed = reader.feed(std::string_view(long_line).substr(at, 1 << 20));
    if (fed) fed = reader.feed("\"\n");
    ASSERT_FALSE(fed);
    EXPECT_EQ(format_ai_error(fed.error()), "нет связи с сервером модели: поток оборвался: ответ слишком велик");
}

TEST(ChatStream, StopIsReadForEachLine) {
    std::stop_source stop;
    // The callback asks for the stop while the first line is being read. That feed still succeeds;
    // the next line, though only a comment, is answered with Stopped.
    ChatStreamReader reader([&](std::string_view) { stop.request_stop(); }, stop.get_token());
    ASSERT_TRUE(reader.feed("data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n"));
    const auto fed = reader.feed(": ping\n");
    ASSERT_FALSE(fed);
    EXPECT_EQ(fed.error().kind, AiErrorKind::Stopped);
}

TEST(ChatStream, ToolIndexesAreBounded) {
    // An index of 1024 or more counts as none: no list grows to it.
    const Read read = read_in_pieces(
        "data: "
        "{\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":18446744073709551615,\"id\":\"a\",\"function\":{\"name\":"
        "\"n\"}}]}}]}\n",
        {});
    ASSERT_TRUE(read.reply);
    ASSERT_EQ(read.reply->tool_calls.size(), 1u);
    // The index sent is the largest unsigned 64-bit number, so adding one to it to size a list
    // would wrap to zero. The call still lands in the first slot, and its absent arguments become
    // "{}".
    EXPECT_EQ(read.reply->tool_calls[0], (ToolCall{"a", "n", "{}"}));
}

namespace {

// Makes one event with one fragment of a call. The id is repeated in each fragment of the same
// index, and the test expects it once: unlike names and arguments, ids are not joined.
std::string call_fragment(int index, const std::string& name, const std::string& arguments) {
    const nlohmann::json fragment = {{"index", index},
                                     {"id", "c" + std::to_string(index)},
                                     {"function", {{"name", name}, {"arguments", arguments}}}};
    // The braces decide the JSON shape: a list made only of pairs that start with a string becomes
    // an object, and one more pair of braces around it makes an array. Dropping a level would turn
    // choices or tool_calls into something else.
    return "data: " + nlohmann::json{{"choices", {{{"delta", {{"tool_calls", {fragment}}}}}}}}.dump() + "\n\n";
}

}  // namespace

// A call whose name or arguments are past their limits keeps neither its arguments nor more of
// its name than fits, and the stream goes on: the calls after it, and the answer, still count.
// The calls of one reply keep 4 MiB of arguments together; the ones past that are refused.
TEST(ChatStream, CallsPastTheirLimitsAreRefusedAndTheStreamGoesOn) {
    // No single fragment is over the limit; only the sum of five, about a quarter more than
    // allowed, is. The reader therefore has to count across fragments.
    const std::string quarter(kToolArgumentsLimit / 4, 'a');
    std::string body;
    // Call 0 grows past its limit in five fragments; call 1 stays within it.
    for (int piece = 0; piece < 5; ++piece) body += call_fragment(0, piece == 0 ? "search" : "", quarter);
    body += call_fragment(1, "read_pages", R"({"from":1})");
    body += call_fragment(2, std::string(kToolNameLimit + 10, 'n'), "{}");
    body += "data: {\"choices\":[{\"delta\":{\"content\":\"дальше\"}}]}\n\ndata: [DONE]\n";
    const Read read = read_in_pieces(body, {body.size() / 3});
    ASSERT_TRUE(read.reply) << format_ai_error(read.reply.error());
    ASSERT_EQ(read.reply->tool_calls.size(), 3u);
    EXPECT_EQ(read.reply->tool_calls[0], (ToolCall{"c0", "search", "{}", true}));
    EXPECT_EQ(read.reply->tool_calls[1], (ToolCall{"c1", "read_pages", R"({"from":1})", false}));
    EXPECT_EQ(read.reply->tool_calls[2], (ToolCall{"c2", std::string(kToolNameLimit, 'n'), "{}", true}));
    EXPECT_EQ(read.reply->content, "дальше");

    // Twenty calls of 240 KiB each: the reply keeps what 4 MiB holds, the rest are refused.
    const std::string most(240 * 1024, 'b');
    std::string many;
    for (int index = 0; index < 20; ++index) many += call_fragment(index, "search", most);
    const Read crowded = read_in_pieces(many, {});
    ASSERT_TRUE(crowded.reply);
    ASSERT_EQ(crowded.reply->tool_calls.size(), 20u);
    // 4096 KiB / 240 KiB gives 17 whole calls, 4080 KiB together. Calls 0 to 16 keep their
    // arguments; 17 to 19 are refused.
    const std::size_t kept = kReplyArgumentsLimit / most.size();
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(crowded.reply->tool_calls[i].refused, i >= kept) << i;
        // A refused call holds "{}" in place of its arguments, hence the size of 2.
        EXPECT_EQ(crowded.reply->tool_calls[i].arguments.size(), i >= kept ? 2u : most.size()) << i;
    }

    // A plain reply keeps its calls to the same limits.
    nlohmann::json calls = nlohmann::json::array();
    // One byte past the limit is enough to refuse the call, and the call after it is not affected.
    calls.push_back(
        {{"id", "p0"}, {"function", {{"name", "search"}, {"arguments", std::string(kToolArgumentsLimit + 1, 'c')}}}});
    calls.push_back({{"id", "p1"}, {"function", {{"name", "document_info"}, {"arguments", "{}"}}}});
    const auto plain = parse_chat_reply({{"choices", {{{"message", {{"content", ""}, {"tool_calls", calls}}}}}}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->tool_calls,
              (std::vector<ToolCall>{{"p0", "search", "{}", true}, {"p1", "document_info", "{}", false}}));
}
