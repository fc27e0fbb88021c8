// The chat commands. Lock order: the documents lock (a document scope's identity) and the
// comparison's are released before the chat-store lock is taken; the registry's lock is taken
// inside the chat store's (chat_view).

#include "velkora-app/commands/assistant_chats.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "velkora-ai/chat_rules.hpp"
#include "velkora-expected/try.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-work/assistant/chat_store.hpp"
#include "velkora-work/compare/ai_context.hpp"
#include "velkora-work/component_errors.hpp"
#include "velkora-app/app_state.hpp"

namespace velkora {
namespace {

// What ties a chat to its subject: doc_key is compared to find the subject's chats, and doc_name
// is stored beside it.
struct ChatIdentity {
    std::string doc_key;
    std::string doc_name;
};

// Returns copies, so nothing in the result depends on a lock or on the session staying open.
std::expected<ChatIdentity, AppError> scope_identity(WorkServices& work, const ScopeRef& scope) {
    if (scope.kind == ScopeKind::Comparison) {
        VELKORA_TRY(auto context, compare_context_for_ai(work, scope.id));
        return ChatIdentity{std::move(context.document_key), std::move(context.title)};
    }
    // The guard is a temporary, so the documents lock is released at the end of this statement and
    // only the session handle is kept.
    const SharedSession session = work.documents.open_documents.lock()->find_any(scope.id);
    if (!session || session->closed()) return std::unexpected(AppError::of(ErrorKind::DocumentClosed));
    // The path is the key, so a document opened again from the same path finds its earlier chats,
    // while one moved elsewhere counts as another document.
    const std::filesystem::path path = session->summary().path;
    return ChatIdentity{path_text(path), file_name_text(path)};
}

// A new chat of the identity, under an id that neither a stored chat file nor a chat of the
// store has.
ai::Chat create_chat(const AssistantServices& assistant, const ChatStore& store, ChatIdentity identity) {
    // The caller holds the chat-store lock until the chat is inserted; otherwise two calls could
    // settle on the same unused id.
    ai::Chat chat;
    // Reads doc_key before the next line moves it away.
    chat.id = unused_chat_id(store, new_chat_id(assistant.data_dir, identity.doc_key));
    chat.doc_key = std::move(identity.doc_key);
    chat.doc_name = std::move(identity.doc_name);
    chat.created = chat.updated = ai::unix_now();
    return chat;
}

// Puts the chat into the store in memory, replacing one with the same id, and returns its view.
// Nothing is written to disk here.
Json store_chat(ChatStore& store, const JobRegistry& jobs, ai::Chat chat) {
    Json view = chat_view(store, jobs, chat);
    // The id is copied because the chat is moved into the map in the same call and must keep its
    // own id.
    std::string id = chat.id;
    store.chats.insert_or_assign(std::move(id), std::move(chat));
    return view;
}

// Handlers call this before they lock the chat store, since scope_identity takes other locks on
// its way.
std::expected<ChatIdentity, AppError> identity_argument(WorkServices& work, const Arguments& args,
                                                        std::string_view command) {
    VELKORA_TRY(auto scope, read_scope(args.json("scope"), command));
    return scope_identity(work, scope);
}

// Any status other than "applied" is worded as a rejection, and the count is then left out. With
// "applied", "p1" and 3 the note says that the person applied 3 items of proposal p1.
std::string decision_note(std::string_view status, std::string_view proposal_id, std::uint64_t count) {
    if (status == "applied") return fmt::format("(Человек применил {} пунктов из предложения {}.)", count, proposal_id);
    return fmt::format("(Человек отклонил предложение {}.)", proposal_id);
}

nlohmann::json conversation_message(std::string_view role, std::string content) {
    nlohmann::json message = nlohmann::json::object();
    message["content"] = std::move(content);
    message["role"] = role;
    return message;
}

}  // namespace

std::expected<ScopeRef, AppError> read_scope(const Json& value, std::string_view command) {
    const auto refuse = [&](std::string_view reason) {
        return std::unexpected(invalid_argument("scope", command, reason));
    };
    if (!value.is_object()) return refuse("expected a scope object");
    // An absent field becomes a null Json, so a missing `kind` and one that is not a string get
    // the same refusal.
    const Json kind = value.contains("kind") ? value.at("kind") : Json();
    if (!kind.is_string()) return refuse("missing field `kind`");
    const std::string kind_text = kind.get<std::string>();
    ScopeRef scope;
    if (kind_text == "document") scope.kind = ScopeKind::Document;
    else if (kind_text == "compare") scope.kind = ScopeKind::Comparison;
    else return refuse(fmt::format("unknown variant `{}`, expected `document` or `compare`", kind_text));
    const Json id = value.contains("id") ? value.at("id") : Json();
    if (id.is_null()) return refuse("missing field `id`");
    // A non-negative integer is accepted in either storage form, so the conversion below cannot
    // wrap: 7 passes, while -1, 1.5 and "7" are refused.
    if (!id.is_number_unsigned() && !(id.is_number_integer() && id.get<std::int64_t>() >= 0))
        return refuse("invalid type for `id`, expected u64");
    scope.id = id.get<std::uint64_t>();
    return scope;
}

// Works on chats held in memory and does not look for the chat's file. The store lock is kept
// through the change, the save and the view, so the three agree.
std::optional<Json> record_proposal_decision(AssistantServices& assistant, WorkServices& work, std::string_view chat_id,
                                             std::string_view proposal_id, std::string_view status,
                                             std::uint64_t count) {
    auto store = assistant.chats.lock();
    ai::Chat* chat = store->find(chat_id);
    if (chat == nullptr) return std::nullopt;
    // The loop does not stop at a match, so every item that carries this proposal id gets the new
    // status and count.
    for (ai::Item& item : chat->items) {
        auto* proposal = std::get_if<ai::Item::Proposal>(&item.value);
        if (proposal == nullptr || proposal->proposal.id != proposal_id) continue;
        proposal->proposal.status = std::string(status);
        proposal->proposal.applied = count;
    }
    // The decision joins the conversation as a finished exchange: the short assistant reply keeps
    // the next user message from directly following this one.
    chat->messages.push_back(conversation_message("user", decision_note(status, proposal_id, count)));
    chat->messages.push_back(conversation_message("assistant", "Принято."));
    // A failed save is only logged; the decision stays in memory and the caller still gets the
    // updated view.
    if (auto saved = save_chat(assistant.data_dir, *chat); !saved)
        log_line(*work.documents.log_sink,
                 fmt::format("ассистент: чат {} не сохранён: {}", chat->id, ai::format_ai_error(saved.error())));
    return chat_view(*store, work.jobs, *chat);
}

namespace commands {

CommandResult ai_chat_new(const Arguments& args, CommandContext& ctx) {
    AppState& state = *ctx.state;
    VELKORA_TRY(auto identity, identity_argument(state.work, args, ctx.name));
    auto store = state.assistant.chats.lock();
    // Chats of this document without items are dropped first, so asking for a new chat repeatedly
    // does not pile up empty ones.
    std::erase_if(store->chats, [&](const auto& entry) {
        return entry.second.doc_key == identity.doc_key && entry.second.items.empty();
    });
    ai::Chat chat = create_chat(state.assistant, *store, std::move(identity));
    // Puts the new chat ahead of one stamped in the same clock tick. ai_chat_open replaces its
    // candidate only on a strictly later time, so with both at 1000 the older chat could win; 1001
    // beats it.
    chat.updated += 1;
    return store_chat(*store, state.work.jobs, std::move(chat));
}

// Looks for the document's chat in memory first, then on disk, and creates one only when neither
// has it.
CommandResult ai_chat_open(const Arguments& args, CommandContext& ctx) {
    AppState& state = *ctx.state;
    VELKORA_TRY(auto identity, identity_argument(state.work, args, ctx.name));
    auto store = state.assistant.chats.lock();
    // Points into the store's map, which stays valid because the lock is held and the map is not
    // changed before the view is made.
    const ai::Chat* newest = nullptr;
    for (const auto& [id, chat] : store->chats) {
        if (chat.doc_key == identity.doc_key && (newest == nullptr || chat.updated > newest->updated)) newest = &chat;
    }
    if (newest != nullptr) return chat_view(*store, state.work.jobs, *newest);
    std::optional<ai::Chat> stored = find_chat_for_doc(state.assistant.data_dir, identity.doc_key);
    // Only one branch of the choice below runs, so the identity is moved from only when no stored
    // chat was found.
    return store_chat(*store, state.work.jobs,
                      stored ? std::move(*stored) : create_chat(state.assistant, *store, std::move(identity)));
}

CommandResult ai_chat_load(const Arguments& args, CommandContext& ctx) {
    AppState& state = *ctx.state;
    const std::string& id = args.string("id");
    // Checked before the id is used to look up a file; a malformed id gets the same answer as an
    // unknown chat.
    if (!ai::is_valid_chat_id(id)) return std::unexpected(AppError::of(ErrorKind::ChatNotFound));
    auto store = state.assistant.chats.lock();
    if (ai::Chat* held = store->find(id)) {
        // Marks the chat as the latest used, so that ai_chat_open for the same document prefers it
        // over chats with an earlier time.
        held->updated = ai::unix_now();
        return chat_view(*store, state.work.jobs, *held);
    }
    std::optional<ai::Chat> chat = load_chat(state.assistant.data_dir, id);
    if (!chat) {
        // An empty result from load_chat does not tell why, so the file's size is asked about
        // separately to report a chat that is too large instead of one not found.
        const auto oversized = oversized_chat_file(state.assistant.data_dir, id);
        if (!oversized) return std::unexpected(AppError::of(ErrorKind::ChatNotFound));
        const AppError refused = AppError::of(ErrorKind::ChatTooLarge,
                                              ai::oversized_chat_reason(*oversized, kMaxStateFileBytes));
        log_line(*state.documents.log_sink, fmt::format("ассистент: чат {} не прочитан: {}", id, refused.text()));
        return std::unexpected(refused);
    }
    // The requested id becomes the map key in store_chat, so the next load of this id finds the
    // chat in memory whatever id the file's content carried.
    chat->id = id;
    chat->updated = ai::unix_now();
    return store_chat(*store, state.work.jobs, std::move(*chat));
}

// Built from the data folder alone, so a chat that exists only in memory is not listed.
CommandResult ai_chat_list(const Arguments&, CommandContext& ctx) {
    Json out = Json::array();
    for (const ai::ChatSummary& summary : list_chats(ctx.state->assistant.data_dir))
        out.push_back(chat_summary_json(summary));
    return out;
}

CommandResult ai_chat_delete(const Arguments& args, CommandContext& ctx) {
    AppState& state = *ctx.state;
    const std::string& id = args.string("id");
    // The store lock lasts for this statement only; the file is deleted after it is released.
    remove_chat(*state.assistant.chats.lock(), state.work.jobs, id);
    delete_chat(state.assistant.data_dir, id);
    return Json(nullptr);
}

// A decision on a chat the store does not hold answers null and records nothing.
CommandResult ai_mark_applied(const Arguments& args, CommandContext& ctx) {
    return record_proposal_decision(ctx.state->assistant, ctx.state->work, args.string("chat"), args.string("proposal"),
                                    "applied", args.integer("applied"))
        .value_or(Json(nullptr));
}

CommandResult ai_reject(const Arguments& args, CommandContext& ctx) {
    // The zero overwrites the proposal's applied count; the note for a rejection does not mention
    // it.
    return record_proposal_decision(ctx.state->assistant, ctx.state->work, args.string("chat"), args.string("proposal"),
                                    "rejected", 0)
        .value_or(Json(nullptr));
}

}  // namespace commands
}  // namespace velkora
