/*
 * Carries one question through as many model rounds as it takes to get an answer without tool
 * calls. Each round builds a request from the system prompt, the trimmed history and the messages
 * of this turn, shrinks it if it is too large, and adds the reply and the tool results for the
 * next round. If the server is too slow or refuses tools, the round is repeated without them. The
 * turn's messages are kept in two parallel lists, one to send and one to store, and the stored one
 * is returned with the places the answer cites.
 */
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "velkora-ai/turn.hpp"
#include "velkora-ai/turn_messages.hpp"
#include "velkora-json/json_text.hpp"
#include "velkora-text/text.hpp"

namespace velkora::ai {
namespace {

using nlohmann::json;

// fall_back adds "tools" to the dropped parameters, so a later turn with the same profile starts
// without tools at once.
bool tools_usable_for(const Profile& profile) {
    return profile.tools != ToolMode::Off && std::find(profile.dropped_params.begin(), profile.dropped_params.end(),
                                                       "tools") == profile.dropped_params.end();
}

void emit(const OnAgentEvent& on_event, AgentEvent event) {
    if (on_event) on_event(event);
}

constexpr std::string_view kLeftOutToolResult = "(результат инструмента опущен: запрос к модели стал бы слишком велик)";
// What the request carries besides its messages: the model's name, its parameters, the tools.
constexpr std::size_t kRequestOverhead = 64 * 1024;

// The text cut to `limit` characters, `note` after a cut.
std::string capped(std::string text, std::size_t limit, std::string_view note) {
    // The byte size can't be smaller than the number of characters, so short texts skip the count.
    // After a cut the result is longer than the limit by the note.
    if (text.size() <= limit || text::code_point_count(text) <= limit) return text;
    std::string out(text::first_code_points(text, limit));
    out += note;
    return out;
}

// The answer to a call past the limits, which is not run.
ToolOutcome refused_call_outcome(const ToolCall& call) {
    // The name put into the summary may itself be the overlong part; run_tool_calls shortens the
    // summary afterwards.
    return {fmt::format("Вызов не выполнен: он длиннее предела (имя до {} байт, аргументы до {} КБ). Повторите его "
                        "короче.",
                        kToolNameLimit, kToolArgumentsLimit / 1024),
            fmt::format("Отклонён вызов {}: слишком длинный", call.name),
            {},
            {}};
}

// The extra byte per message stands for the separator between array elements.
std::size_t messages_size(const std::vector<json>& messages) {
    std::size_t size = 0;
    for (const json& message : messages) size += json_text_size(message) + 1;
    return size;
}

// The turn's messages in both forms: as sent (pictures as data) and as stored.
struct TurnMessages {
    // The lists run in step: the same index is the same message in both. make_room depends on this
    // when it swaps a sent message for its stored form.
    std::vector<json> sent;
    std::vector<json> stored;

    void add(const json& message) {
        sent.push_back(message);
        stored.push_back(message);
    }
};

// Holds references to the caller's objects and serves a single run, as finish moves the results
// out. The profile is changed in place, so what a fallback switches off stays off for the caller.
class Turn {
public:
    Turn(const AiClient& client, Profile& profile, const TurnInput& input, std::uint64_t& counter,
         const OnAgentEvent& on_event, std::stop_token stop)
        : client_(client),
          profile_(profile),
          input_(input),
          counter_(counter),
          on_event_(on_event),
          stop_(std::move(stop)),
          tools_usable_(tools_usable_for(profile)),
          history_(trim_history(input.history, history_budget(profile))) {
        messages_.add(user_message_json(input.question));
    }

    std::expected<TurnOutcome, AiError> run() {
        while (true) {
            // Checked before every request, so a stop that comes while tools are running ends the
            // turn before the model is asked again.
            if (stop_.stop_requested()) return std::unexpected(AiError::stopped());
            std::vector<json> request = request_messages();
            if (const std::size_t size = messages_size(request) + kRequestOverhead; size > kRequestBodyLimit) {
                make_room(size - kRequestBodyLimit);
                // make_room edits the history and the turn's messages, not this copy, so the
                // request has to be built anew. The cuts stay in force for later rounds.
                request = request_messages();
            }
            // Once switched off, tools never come back within the turn. After kToolRoundLimit
            // answered rounds the model gets no tools, and take_reply accepts its next reply as
            // final, which bounds the loop.
            tools_usable_ = tools_usable_ && outcome_.rounds < kToolRoundLimit;
            std::optional<std::vector<json>> tools;
            if (tools_usable_) tools = tool_catalogue(input_.context, profile_.vision, input_.allow_proposals);
            const OnDelta on_delta = [this](std::string_view piece) {
                emit(on_event_, {AgentEvent::Delta{std::string(piece)}});
            };
            auto reply = client_.chat_completion(profile_, request, tools, on_delta, stop_);
            if (!reply) {
                // A failed request doesn't count as a round: either the settings were changed and
                // the loop tries again, or the error ends the turn.
                if (!fall_back(reply.error())) return std::unexpected(std::move(reply.error()));
                continue;
            }
            if (take_reply(*reply, tools.has_value())) return finish(*reply);
            // Refused calls add up over the whole turn, so a model that keeps sending overlong
            // ones is stopped before the round limit.
            if (refused_calls_ >= kRefusedCallsLimit) {
                return std::unexpected(AiError::too_large(
                    fmt::format("модель прислала {} вызова инструментов длиннее предела", refused_calls_)));
            }
        }
    }

private:
    // Built afresh for each request because both the text budget and the system prompt depend on
    // whether tools are usable.
    std::vector<json> request_messages() const {
        const std::string context_text = build_context_text(input_.context, text_budget(profile_, tools_usable_),
                                                            tools_usable_);
        std::vector<json> out;
        out.reserve(1 + history_.size() + messages_.sent.size());
        out.push_back(
            {{"role", "system"},
             {"content", build_system_prompt(input_.context, context_text, tools_usable_, profile_.system_prompt)}});
        out.insert(out.end(), history_.begin(), history_.end());
        out.insert(out.end(), messages_.sent.begin(), messages_.sent.end());
        return out;
    }

    // Leaves out at least `excess` bytes of what the request carries, oldest first: this turn's
    // page pictures, then the tool results of the history and of this turn.
    void make_room(std::size_t excess) {
        std::size_t freed = 0;
        for (std::size_t i = 0; i < messages_.sent.size() && freed < excess; ++i) {
            json& sent = messages_.sent[i];
            if (sent == messages_.stored[i]) continue;  // only pictures differ
            // The min keeps the unsigned difference at 0 should the stored form be the longer one.
            freed += json_text_size(sent) - std::min(json_text_size(sent), json_text_size(messages_.stored[i]));
            sent = messages_.stored[i];
        }
        // The history comes first because it is older than anything in this turn. The messages
        // themselves stay and only their content is replaced, so each tool call keeps its answer.
        for (std::vector<json>* messages : {&history_, &messages_.sent}) {
            for (json& message : *messages) {
                if (freed >= excess) return;
                if (!message.is_object() || message.value("role", "") != "tool") continue;
                json& content = message["content"];
                const std::size_t before = json_text_size(content);
                // The 2 stands for the quotes around the note in JSON. Results no longer than the
                // note would free nothing, and skipping them also passes over those already
                // replaced and keeps the subtraction below from wrapping.
                if (before <= kLeftOutToolResult.size() + 2) continue;
                content = kLeftOutToolResult;
                freed += before - json_text_size(content);
            }
        }
    }

    // A server too slow to start, or one that refuses tools: go on without them, once each.
    bool fall_back(const AiError& error) {
        if (error.kind == AiErrorKind::FirstTokenTimeout && profile_.stream) {
            emit(on_event_,
                 {AgentEvent::Note{"Модель долго не отвечала — отвечаю по тексту документа, без инструментов"}});
            // Turning streaming off also makes the condition above false, so a second timeout of
            // this kind ends the turn.
            profile_.stream = false;
            tools_usable_ = false;
            return true;
        }
        // Only the automatic mode may give tools up; in any other mode the refusal is returned as
        // an error.
        if (error.kind == AiErrorKind::NoTools && profile_.tools == ToolMode::Auto) {
            emit(on_event_, {AgentEvent::Note{fmt::format(
                                "Сервер не поддерживает инструменты, отвечаю по тексту документа ({})", error.text)}});
            profile_.dropped_params.emplace_back("tools");
            tools_usable_ = false;
            return true;
        }
        return false;
    }

    // Records the reply and runs its tool calls; true when the turn is finished.
    bool take_reply(const ChatReply& reply, bool tools_offered) {
        for (const std::string& note : reply.adaptations) {
            emit(on_event_, {AgentEvent::Note{fmt::format("Подстройка под сервер: {}", note)}});
        }
        // Tokens are summed over all the rounds, so the outcome shows the cost of the turn and not
        // of the last reply.
        outcome_.prompt_tokens += reply.prompt_tokens;
        outcome_.completion_tokens += reply.completion_tokens;
        ++outcome_.rounds;
        if (reply.tool_calls.empty() || !tools_offered) {
            // Calls named without tools offered are not kept: servers refuse such a chat later.
            ChatReply answer = reply;
            answer.tool_calls.clear();
            messages_.add(assistant_message_json(answer));
            return true;
        }
        // The message naming the calls has to come before their results, as chat servers match
        // each result to a call made earlier.
        messages_.add(assistant_message_json(reply));
        run_tool_calls(reply.tool_calls);
        return false;
    }

    // Every call gets a result message, also one that was refused or names an unknown tool, since
    // chat servers reject a history with an unanswered call.
    void run_tool_calls(const std::vector<ToolCall>& calls) {
        // Pictures wait until all the results are added: a message of another kind among them
        // would separate a call from its answer.
        std::vector<ToolPicture> pictures;
        for (const ToolCall& call : calls) {
            emit(on_event_, {AgentEvent::ToolStarted{call.id, call.name}});
            ToolOutcome outcome = call.refused ? refused_call_outcome(call)
                                               : dispatch_tool_call(input_.context, input_.render_page_picture,
                                                                    call.name, call.arguments, counter_);
            if (call.refused) ++refused_calls_;
            // The caps apply to whatever a tool returns, in addition to any limits of its own.
            outcome.text = capped(std::move(outcome.text), kToolResultChars, "\n… (обрезано)");
            outcome.summary = capped(std::move(outcome.summary), kToolSummaryChars, "…");
            emit(on_event_, {AgentEvent::ToolDone{call.id, outcome.summary}});
            // The proposal itself reaches only the listener of events; the model sees just the
            // result text about it.
            if (outcome.proposal) emit(on_event_, {AgentEvent::Proposal{std::move(*outcome.proposal)}});
            messages_.add(tool_result_json(call.id, outcome.text));
            if (outcome.picture) pictures.push_back(std::move(*outcome.picture));
        }
        for (const ToolPicture& picture : pictures) {
            // Added to both lists by hand because the forms differ: the request carries the image
            // data, the stored one only the page.
            messages_.sent.push_back(picture_message_sent(picture.page, picture.data_url));
            messages_.stored.push_back(picture_message_stored(picture.page));
        }
    }

    std::expected<TurnOutcome, AiError> finish(const ChatReply& last) {
        outcome_.text = last.content;
        if (const AiDocument* document = input_.context.document()) {
            // A cited number for which block_locus finds nothing is left out of `loci`. The keys
            // have the form "b12" even when the answer used the Cyrillic letter. For a comparison
            // the map stays empty.
            for (const std::uint64_t number : cited_block_ids(outcome_.text)) {
                if (auto locus = block_locus(*document, number))
                    outcome_.loci[fmt::format("b{}", number)] = std::move(*locus);
            }
        }
        outcome_.messages = std::move(messages_.stored);
        return std::move(outcome_);
    }

    const AiClient& client_;
    Profile& profile_;
    const TurnInput& input_;
    std::uint64_t& counter_;
    const OnAgentEvent& on_event_;
    std::stop_token stop_;
    bool tools_usable_;
    std::vector<json> history_;
    TurnMessages messages_;
    TurnOutcome outcome_;
    std::size_t refused_calls_ = 0;
};

}  // namespace

std::expected<TurnOutcome, AiError> run_assistant_turn(const AiClient& client, Profile& profile, const TurnInput& input,
                                                       std::uint64_t& proposal_counter, const OnAgentEvent& on_event,
                                                       std::stop_token stop) {
    return Turn(client, profile, input, proposal_counter, on_event, std::move(stop)).run();
}

// Finds a Latin "b" or a Cyrillic "б" followed by digits, where no letter or digit stands before
// it. The numbers come in order of first mention, each once: "[b12], б7, b12, ab3" gives 12 and 7.
std::vector<std::uint64_t> cited_block_ids(std::string_view text) {
    std::vector<std::uint64_t> ids;
    bool after_boundary = true;  // the start of the text counts as a boundary
    for (std::size_t offset = 0; offset < text.size();) {
        const char32_t c = text::next_code_point(text, offset);
        const bool marker = c == U'b' || c == U'б';
        if (marker && after_boundary) {
            const std::size_t digits_start = offset;
            while (offset < text.size() && text[offset] >= '0' && text[offset] <= '9') ++offset;
            const std::string_view digits = text.substr(digits_start, offset - digits_start);
            std::uint64_t value = 0;
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            // Rejects a marker without digits, as in "back", a number too large for 64 bits, and
            // one already listed.
            if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size() &&
                std::find(ids.begin(), ids.end(), value) == ids.end()) {
                ids.push_back(value);
            }
            // The scan goes on after the digits; the marker and the digits are no boundary.
            after_boundary = false;
            // For "b1b2" this yields only 1: the second marker directly follows a digit and so
            // doesn't start a citation.
            continue;
        }
        // Any character that is neither a letter nor a digit, such as a space, a bracket or a
        // comma, allows a marker to follow.
        after_boundary = !text::is_alphanumeric(c);
    }
    return ids;
}

}  // namespace velkora::ai
