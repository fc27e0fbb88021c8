// ai_apply_edits: the chosen items of a proposal made as word edits of the document they belong
// to, whatever the proposal's status (a rejected or partly applied one can be applied later; a
// word already changed is skipped by its old-text check), which must be the active tab when the command starts. The
// document is locked once for the whole batch, so a tab switched meanwhile receives none of them; the chat store is
// locked only before (for the proposal) and after (for the decision), never with the document.

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-documents/document_view.hpp"
#include "velkora-work/assistant/apply_edits.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/commands/assistant_chats.hpp"
#include "velkora-app/commands/assistant_turns.hpp"

namespace velkora {
namespace {

std::expected<ai::ProposalState, AppError> find_proposal(AssistantServices& assistant, std::string_view chat_id,
                                                         std::string_view proposal_id) {
    auto store = assistant.chats.lock();
    const ai::Chat* chat = store->find(chat_id);
    if (chat == nullptr) return std::unexpected(AppError::of(ErrorKind::ProposalNotFound));
    for (const ai::Item& item : chat->items) {
        const auto* proposal = std::get_if<ai::Item::Proposal>(&item.value);
        if (proposal == nullptr || proposal->proposal.id != proposal_id) continue;
        return proposal->proposal;
    }
    return std::unexpected(AppError::of(ErrorKind::ProposalNotFound));
}

// The active tab's session when it is document `id`.
std::expected<SharedSession, AppError> active_session_of(DocumentServices& services, std::uint64_t id) {
    const auto documents = services.open_documents.lock();
    SharedSession session = documents->active_session();
    if (!session) return std::unexpected(AppError::of(ErrorKind::NoDocument));
    if (session->id() != id) return std::unexpected(AppError::of(ErrorKind::EditsForOtherTab));
    return session;
}

struct BatchResult {
    Json view;
    AppliedEdits edits;
};

std::expected<BatchResult, AppError> apply_to_document(DocumentServices& services, std::uint64_t doc,
                                                       const ai::ProposalState& proposal,
                                                       const std::vector<std::uint64_t>& selected) {
    VELKORA_TRY(auto session, active_session_of(services, doc));
    VELKORA_TRY(auto document, lock_session(std::move(session), ErrorKind::NoDocument));
    OpenDocument& opened = *document;
    const EditPlan plan = plan_proposal_edits(proposal, selected, opened.page_count());
    AppliedEdits edits = apply_planned_edits(services, opened, plan);
    VELKORA_TRY(auto view, document_view(services, opened));
    return BatchResult{std::move(view), std::move(edits)};
}

}  // namespace

namespace commands {

CommandResult ai_apply_edits(const Arguments& args, CommandContext& ctx) {
    AppState& state = *ctx.state;
    const std::string& chat_id = args.string("chat");
    const std::string& proposal_id = args.string("proposal");
    VELKORA_TRY(auto proposal, find_proposal(state.assistant, chat_id, proposal_id));
    VELKORA_TRY(auto batch,
                apply_to_document(state.documents, args.integer("doc"), proposal, args.integers("selected")));
    log_line(*state.documents.log_sink, fmt::format("ассистент: применено правок {}, пропущено {}", batch.edits.applied,
                                                    batch.edits.skipped.size()));
    std::optional<Json> chat = record_proposal_decision(state.assistant, state.work, chat_id, proposal_id, "applied",
                                                        batch.edits.applied);
    Json out = Json::object();
    out["view"] = std::move(batch.view);
    out["chat"] = chat ? std::move(*chat) : Json(nullptr);
    out["applied"] = batch.edits.applied;
    out["skipped"] = batch.edits.skipped;
    return out;
}

}  // namespace commands
}  // namespace velkora
