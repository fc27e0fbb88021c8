/*
 * Builds the stream bodies the reader tests share, each with the reply and the deltas it must
 * give. Small helpers wrap JSON into events, while cases about line ends, field names or broken
 * lines spell out their bytes. Each case starts with an empty reply and then sets only the fields
 * that the stream should fill, so a field left alone is also an expectation. The two trailing
 * flags default to true and are turned off for streams that clients may read differently or that
 * were cut off.
 */
#include "client/stream_cases.hpp"

namespace velkora::ai::testing {
namespace {

// The blank line ends the event, as server-sent events require.
std::string data(const std::string& json) { return "data: " + json + "\n\n"; }

// The argument is pasted in as raw JSON, so quotes inside it must already be escaped.
std::string delta(const std::string& inner) { return data(R"({"choices":[{"index":0,"delta":)" + inner + "}]}"); }

// Built during static initialization, so stream_cases() must not be called from the initializer of
// a global in another file, where this string may not exist yet.
const std::string kDone = "data: [DONE]\n\n";

}  // namespace

std::vector<StreamCase> stream_cases() {
    std::vector<StreamCase> cases;
    {
        StreamCase c{
            "two pieces", delta(R"({"content":"При"})") + delta(R"({"content":"вет"})") + kDone, {}, {"При", "вет"}};
        c.reply.content = "Привет";
        cases.push_back(c);
    }
    {
        // Keep-alive comments, CR LF endings, a blank after the colon or none.
        StreamCase c{"comments and line ends",
                     ": ping\r\n\r\n" + std::string("data:") + R"({"choices":[{"delta":{"content":"a"}}]})" +
                         "\r\n\r\n: ping\n\n" +
                         R"(data: {"choices":[{"delta":{"content":"b"},"finish_reason":"stop"}]})" +
                         "\n\ndata:[DONE]\n\n",
                     {},
                     {"a", "b"}};
        // Both events count, whichever line ending they use and whether or not a blank follows the
        // colon.
        c.reply.content = "ab";
        c.reply.finish_reason = "stop";
        cases.push_back(c);
    }
    {
        // Lines of other fields, also "data:" in other letter case, are skipped.
        StreamCase c{"other fields",
                     "event: message\n" + delta(R"({"content":"a"})") +
                         "DATA: " + R"({"choices":[{"delta":{"content":"x"}}]})" + "\nid: 7\nretry: 10\n\n" + kDone,
                     {},
                     {"a"},
                     false};
        // The "x" under the upper-case field name must appear neither in the content nor in the
        // deltas.
        c.reply.content = "a";
        cases.push_back(c);
    }
    {
        // Usage in a last event with no choices; a later zero usage changes nothing.
        StreamCase c{"usage only last",
                     delta(R"({"content":"x"})") +
                         data(R"({"choices":[],"usage":{"prompt_tokens":11,"completion_tokens":7}})") +
                         data(R"({"choices":[],"usage":{"prompt_tokens":0,"completion_tokens":0}})") + kDone,
                     {},
                     {"x"}};
        c.reply.content = "x";
        // The zeroes of the later event must not overwrite these counts.
        c.reply.prompt_tokens = 11;
        c.reply.completion_tokens = 7;
        cases.push_back(c);
    }
    {
        StreamCase c{
            "tool call fragments",
            delta(
                R"({"role":"assistant","content":null,"tool_calls":[{"index":0,"id":"call_a","type":"function","function":{"name":"search","arguments":""}}]})") +
                delta(R"({"tool_calls":[{"index":0,"function":{"arguments":"{\"query\":"}}]})") +
                delta(R"({"tool_calls":[{"index":0,"function":{"arguments":"\"срок\"}"}}]})") +
                delta(
                    R"({"tool_calls":[{"index":1,"id":"call_b","type":"function","function":{"name":"read_pages","arguments":"{}"}}]})") +
                data(R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}]})") + kDone,
            {},
            {}};
        // The first call's arguments are joined from three fragments: an empty one, {"query": and
        // "срок"}. The null content beside the first fragment gives no delta, so the expected list
        // of deltas is empty.
        c.reply.tool_calls = {{"call_a", "search", R"({"query":"срок"})"}, {"call_b", "read_pages", "{}"}};
        c.reply.finish_reason = "tool_calls";
        cases.push_back(c);
    }
    {
        // A first fragment at index 2: slots 0 and 1 stay nameless and go; the id is made up.
        StreamCase c{"sparse indexes",
                     delta(R"({"tool_calls":[{"index":2,"function":{"name":"doc","arguments":"  "}}]})") +
                         delta(R"({"tool_calls":[{"function":{"name":"ument_info"}}]})") + kDone,
                     {},
                     {},
                     false};
        // The second fragment has no index and continues the latest call, so "doc" and
        // "ument_info" join into one name. Arguments of blanks alone become "{}", and the made-up
        // id carries the slot number 2.
        c.reply.tool_calls = {{"call_2", "document_info", "{}"}};
        cases.push_back(c);
    }
    {
        StreamCase c{"fragments without index",
                     delta(R"({"tool_calls":[{"id":"x","function":{"name":"a","arguments":"{"}}]})") +
                         delta(R"({"tool_calls":[{"function":{"arguments":"}"}}]})") +
                         delta(R"({"tool_calls":[{"index":4096,"function":{"arguments":" "}}]})"),
                     {},
                     {},
                     false,
                     false};
        // Index 4096 is past the bound and counts as none, so all three fragments go to one call:
        // "{", "}" and " ". The trailing blank stays, because only arguments that are entirely
        // blank are replaced.
        c.reply.tool_calls = {{"x", "a", "{} "}};
        cases.push_back(c);
    }
    {
        // Lines that are not one JSON document are skipped; so is everything after the end mark.
        StreamCase c{"bad lines and the end mark",
                     "data: {\"choices\":\n\n" + delta(R"({"content":"ok"})") + "data: [1,2\n\n" + kDone +
                         delta(R"({"content":"late"})"),
                     {},
                     {"ok"},
                     false};
        // Neither broken line ends the stream, and "late" is dropped because it follows the end
        // mark.
        c.reply.content = "ok";
        cases.push_back(c);
    }
    {
        // The body ends without the end mark and without a last line break.
        StreamCase c{"no end mark",
                     delta(R"({"content":"a"})") + R"(data: {"choices":[{"delta":{"content":"b"}}]})",
                     {},
                     {"a", "b"},
                     false,
                     false};
        // The last line has no line break, so the reader learns that it is complete only at
        // finish(), which must still deliver "b" as a delta.
        c.reply.content = "ab";
        cases.push_back(c);
    }
    {
        // A finish reason without the end mark: the answer is complete.
        StreamCase c{"finish reason, no end mark",
                     delta(R"({"content":"a"})") + data(R"({"choices":[{"delta":{},"finish_reason":"length"}]})"),
                     {},
                     {"a"},
                     false};
        c.reply.content = "a";
        // The finish reason is what counts as the end here, so the last flag keeps its default of
        // true.
        c.reply.finish_reason = "length";
        cases.push_back(c);
    }
    {
        // The delta is a string where an object belongs. The expected result is an empty reply,
        // not an error.
        StreamCase c{"nothing usable", ": ping\n\n" + data(R"({"choices":[{"delta":"text"}]})") + kDone, {}, {}, false};
        cases.push_back(c);
    }
    return cases;
}

}  // namespace velkora::ai::testing
