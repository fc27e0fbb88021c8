/*
 * Turns the bytes of a streamed chat reply, arriving in pieces of whatever size, into one
 * ChatReply. feed() cuts the bytes into lines and hands them to read_line(), which parses the JSON
 * after "data:" and passes it to read_event(); that one gathers text in content_ and sends tool
 * call pieces to apply_fragment(). A line split between two feeds waits in pending_. finish()
 * belongs after the last feed: it reads a last line that came without a newline and builds the
 * reply. Once "[DONE]" sets done_, further bytes are ignored.
 */
#include "velkora-ai/chat_stream.hpp"

#include <fmt/format.h>

#include "velkora-ai/tool_arguments.hpp"
#include "velkora-expected/try.hpp"
#include "velkora-json/json_text.hpp"
#include "velkora-text/text.hpp"

#include "json_access.hpp"

namespace velkora::ai {
namespace {

using nlohmann::json;

AiError broken_stream(std::string_view cause) { return AiError::connection(fmt::format("поток оборвался: {}", cause)); }
AiError too_large() { return broken_stream("ответ слишком велик"); }
AiError bad_event(std::string_view cause) { return AiError::bad_response(fmt::format("событие потока: {}", cause)); }

using access::as_string;
using access::as_unsigned;
using access::member;

// "/choices/0".
const json* first_choice(const json& event) {
    const json* choices = member(&event, "choices");
    return choices != nullptr && choices->is_array() && !choices->empty() ? &(*choices)[0] : nullptr;
}

}  // namespace

ChatStreamReader::ChatStreamReader(OnDelta on_delta, std::stop_token stop)
    : on_delta_(std::move(on_delta)), stop_(std::move(stop)) {}

std::expected<void, AiError> ChatStreamReader::feed(std::string_view bytes) {
    if (done_) return {};
    std::size_t start = 0;
    std::size_t newline = bytes.find('\n');
    // The held start of a line is joined with the bytes up to the first newline and read as one
    // line: "data: [DO" in pending_ and "NE]\n" in bytes give "data: [DONE]\n". The loop below
    // then goes on after that newline.
    if (!pending_.empty() && newline != std::string_view::npos) {
        pending_.append(bytes.substr(0, newline + 1));
        auto read = read_line(pending_);
        pending_.clear();
        if (!read || done_) return read;
        start = newline + 1;
        newline = bytes.find('\n', start);
    } else if (newline == std::string_view::npos) {
        // The sum is checked before the append, so a server that never sends a newline cannot make
        // pending_ grow without end.
        if (pending_.size() + bytes.size() > kStreamPartLimit) return std::unexpected(too_large());
        pending_.append(bytes);
        return {};
    }
    while (newline != std::string_view::npos) {
        auto read = read_line(bytes.substr(start, newline + 1 - start));
        if (!read || done_) return read;
        start = newline + 1;
        newline = bytes.find('\n', start);
    }
    if (bytes.size() - start > kStreamPartLimit) return std::unexpected(too_large());
    // Keeps what follows the last newline. When the bytes end in a newline this is empty, and the
    // next feed starts on a fresh line.
    pending_.assign(bytes.substr(start));
    return {};
}

std::expected<ChatReply, AiError> ChatStreamReader::finish() {
    if (!done_ && !pending_.empty()) {
        // The line moves to a local so that the view given to read_line() does not point into
        // pending_, which is cleared because a moved-from string has no specified value.
        const std::string last = std::move(pending_);
        pending_.clear();
        VELKORA_TRY_VOID(read_line(last));
    }
    return reply();
}

std::expected<void, AiError> ChatStreamReader::read_line(std::string_view line) {
    // The stop is looked at once for each line, so it takes effect when the next line is read.
    if (stop_.stop_requested()) return std::unexpected(AiError::stopped());
    if (line.size() > kStreamPartLimit) return std::unexpected(too_large());
    // Checked on a whole line and not on the fed bytes, because a feed may end in the middle of a
    // character.
    if (!text::is_valid_utf8(line)) return std::unexpected(broken_stream("в ответе не UTF-8"));
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim_white_space(line);
    if (line.size() < 5 || !line.starts_with("data:")) return {};
    // Counted before the content is looked at, so "[DONE]" and data that is not JSON count as
    // well.
    ++data_events_;
    const std::string_view rest = text::trim_white_space(line.substr(5));
    if (rest == "[DONE]") {
        done_ = true;
        return {};
    }
    auto event = read_sorted_json(rest, {kModelJsonMaxDepth, RepeatedKeys::KeepLast, {}});
    if (!event) {
        // Not one JSON document: skipped. One that escapes half of a surrogate pair is an event
        // whose text cannot be read, not a line to pass over.
        if (event.error().text.find("surrogate") == std::string::npos) return {};
        return std::unexpected(bad_event("в тексте половина суррогатной пары"));
    }
    return read_event(*event);
}

std::expected<void, AiError> ChatStreamReader::read_event(const json& event) {
    // An error can arrive inside a stream whose HTTP status was a success, so it gets the status
    // 500 here.
    if (const std::string* message = as_string(member(member(&event, "error"), "message"))) {
        return std::unexpected(AiError::http(500, *message));
    }
    const json* usage = member(&event, "usage");
    const std::uint64_t prompt = as_unsigned(member(usage, "prompt_tokens")).value_or(0);
    const std::uint64_t completion = as_unsigned(member(usage, "completion_tokens")).value_or(0);
    // Both counts are replaced together and not summed, and an event without usage or with two
    // zeros leaves them alone: 12 and 0 followed by 12 and 40 ends as 12 and 40.
    if (prompt != 0 || completion != 0) {
        prompt_tokens_ = prompt;
        completion_tokens_ = completion;
    }
    const json* choice = first_choice(event);
    // An event that carries usage but no choice ends here, which is why usage is read first.
    if (choice == nullptr || !choice->is_object()) return {};
    if (const std::string* reason = as_string(member(choice, "finish_reason"))) finish_reason_ = *reason;
    const json* delta = member(choice, "delta");
    if (delta == nullptr) return {};
    const json* content = member(delta, "content");
    // A null content counts as absent; a number, list or object is an error.
    if (content != nullptr && !content->is_string() && !content->is_null())
        return std::unexpected(bad_event("фрагмент ответа не текст"));
    if (const std::string* piece = as_string(content); piece != nullptr && !piece->empty()) {
        // Checked before the append and the callback, so on_delta_ gets no text that the reply
        // would lack.
        if (content_.size() + piece->size() > kStreamPartLimit) return std::unexpected(too_large());
        content_ += *piece;
        if (on_delta_) on_delta_(*piece);
    }
    if (const json* calls = member(delta, "tool_calls"); calls != nullptr && calls->is_array()) {
        for (const json& fragment : *calls) {
            auto applied = apply_fragment(fragment);
            if (!applied) return applied;
        }
    }
    return {};
}

std::expected<void, AiError> ChatStreamReader::apply_fragment(const json& fragment) {
    std::uint64_t index = slots_.empty() ? 0 : slots_.size() - 1;
    // Without an index below kToolIndexLimit the fragment goes to the last slot, or to slot 0 when
    // there is none. The limit also bounds how many slots the next line can create.
    if (const auto given = as_unsigned(member(&fragment, "index")); given && *given < kToolIndexLimit) index = *given;
    while (slots_.size() <= index) slots_.push_back({});
    Slot& slot = slots_[index];
    // The id is replaced, while name and arguments grow by pieces. It is set before the check of
    // refused, so a refused call can still receive its id.
    if (const std::string* id = as_string(member(&fragment, "id"))) slot.id = *id;
    const json* function = member(&fragment, "function");
    const std::string* name = as_string(member(function, "name"));
    const std::string* arguments = as_string(member(function, "arguments"));
    if (slot.refused) return {};
    const std::size_t added = arguments ? arguments->size() : 0;
    // admit() gets the sizes that name and arguments would have with this fragment, and the bytes
    // of arguments it adds.
    if (!call_limits_.admit(slot.name.size() + (name ? name->size() : 0), slot.arguments.size() + added, added)) {
        // What fits of the name stays, for the model's error; the arguments go.
        if (name != nullptr) slot.name += text::first_bytes(*name, kToolNameLimit);
        // The joined name is cut again, since the old part and the cut piece together may pass
        // kToolNameLimit.
        slot.name.resize(text::first_bytes(slot.name, kToolNameLimit).size());
        // The swap gives the buffer back; clear() could keep it allocated.
        std::string().swap(slot.arguments);
        slot.refused = true;
        return {};
    }
    if (name != nullptr) slot.name += *name;
    if (arguments != nullptr) slot.arguments += *arguments;
    return {};
}

ChatReply ChatStreamReader::reply() const {
    ChatReply out;
    out.content = content_;
    out.finish_reason = finish_reason_;
    out.prompt_tokens = prompt_tokens_;
    out.completion_tokens = completion_tokens_;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        // A slot without a name may be a gap left by a skipped index. The numbering still counts
        // it: a call without an id in slot 1 becomes "call_1" even when slot 0 is dropped.
        if (slot.name.empty()) continue;
        ToolCall call{slot.id.empty() ? fmt::format("call_{}", i) : slot.id, slot.name, slot.arguments, slot.refused};
        // Blank arguments become an empty JSON object. This includes a refused call, whose
        // arguments were dropped.
        if (text::trim_white_space(call.arguments).empty()) call.arguments = "{}";
        out.tool_calls.push_back(std::move(call));
    }
    return out;
}

}  // namespace velkora::ai
