#pragma once
// The "ai-event" stream of one turn. Each engine event is sent as it comes; tool ends, proposals
// and notes also become items of the turn, which the turn appends to its chat when it ends. The
// stream ends with one "done" or "error" carrying the chat's view. Every payload starts with
// "type" and "chat". Used on the turn's thread only.

#include <string>
#include <string_view>
#include <vector>

#include "velkora-ai/chat.hpp"
#include "velkora-ai/turn.hpp"
#include "velkora-work/jobs/job_context.hpp"

namespace velkora {

class TurnEvents {
public:
    TurnEvents(ProgressEmitter emitter, std::string chat_id) : emitter_(emitter), chat_(std::move(chat_id)) {}

    // "delta" {text}, "tool" {id, name}, "toolDone" {id, summary}, "proposal" {proposal}
    // (open, nothing applied), "note" {text}; the item is kept before the event goes.
    void forward(const ai::AgentEvent& event);

    // The turn's items so far, in the order of the events; the list is empty afterwards.
    std::vector<ai::Item> take_items() { return std::move(items_); }

    void done(Json dto) const;
    void error(std::string_view text, Json dto) const;

private:
    Json payload(std::string_view type) const;

    ProgressEmitter emitter_;
    std::string chat_;
    std::vector<ai::Item> items_;
};

}  // namespace velkora
