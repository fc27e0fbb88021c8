/*
 * Turns the events of an agent's turn into JSON messages for the emitter and collects some of them
 * in items_. Every message starts from payload, which sets its type and chat. Text pieces and tool
 * starts are only sent, while finished tools, proposals and notes are also added to items_ in the
 * order they arrive. done and error send a message that carries the caller's dto.
 */
#include "velkora-work/assistant/turn_events.hpp"

#include <type_traits>

namespace velkora {

Json TurnEvents::payload(std::string_view type) const {
    Json out = Json::object();
    out["type"] = type;
    out["chat"] = chat_;
    return out;
}

void TurnEvents::forward(const ai::AgentEvent& event) {
    std::visit(
        [this](const auto& value) {
            using Kind = std::decay_t<decltype(value)>;
            // The branches are chosen at compile time because the alternatives have different
            // fields. The last else takes whatever alternative is not named before it, so a new
            // one without a text field fails to compile until it gets its own branch.
            if constexpr (std::is_same_v<Kind, ai::AgentEvent::Delta>) {
                Json out = payload("delta");
                out["text"] = value.text;
                emitter_.send(std::move(out));
            } else if constexpr (std::is_same_v<Kind, ai::AgentEvent::ToolStarted>) {
                // The same call id goes out again with toolDone, which lets the receiver pair the
                // two.
                Json out = payload("tool");
                out["id"] = value.call_id;
                out["name"] = value.name;
                emitter_.send(std::move(out));
            } else if constexpr (std::is_same_v<Kind, ai::AgentEvent::ToolDone>) {
                items_.push_back(ai::Item{ai::Item::Tool{value.summary}});
                Json out = payload("toolDone");
                out["id"] = value.call_id;
                out["summary"] = value.summary;
                emitter_.send(std::move(out));
            } else if constexpr (std::is_same_v<Kind, ai::AgentEvent::Proposal>) {
                // The state is made once, so the collected item and the sent JSON describe the
                // same proposal.
                ai::ProposalState state = ai::open_proposal_state(value.proposal);
                items_.push_back(ai::Item{ai::Item::Proposal{state}});
                Json out = payload("proposal");
                out["proposal"] = ai::proposal_state_json(state);
                emitter_.send(std::move(out));
            } else {
                items_.push_back(ai::Item{ai::Item::Note{value.text}});
                Json out = payload("note");
                out["text"] = value.text;
                emitter_.send(std::move(out));
            }
        },
        event.value);
}

void TurnEvents::done(Json dto) const {
    Json out = payload("done");
    out["dto"] = std::move(dto);
    emitter_.send(std::move(out));
}

void TurnEvents::error(std::string_view text, Json dto) const {
    Json out = payload("error");
    out["text"] = text;
    out["dto"] = std::move(dto);
    emitter_.send(std::move(out));
}

}  // namespace velkora
