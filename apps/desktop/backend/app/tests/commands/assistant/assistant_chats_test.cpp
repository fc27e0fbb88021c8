// The chat commands and the decisions on proposals, in process: which chat a scope gets, what a
// chat view holds, the texts of the refusals, and the notes a decision leaves for the model.

#include <gtest/gtest.h>

#include "velkora-ai/chat_rules.hpp"

#include "app_fixture.hpp"
#include "commands/assistant/assistant_fixtures.hpp"
#include "document_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

std::uint64_t open_contract(Harness& h) {
    auto view = h.call("open_document", {{"path", fixture("contract.pdf").string()}});
    EXPECT_TRUE(view) << view.error();
    return view ? (*view)["id"].get<std::uint64_t>() : 0;
}

// A chat of the store with one open proposal "p1" of two items.
void hold_chat_with_proposal(Harness& h, const std::string& id) {
    ai::Chat chat;
    chat.id = id;
    chat.doc_key = "/нет/файла.pdf";
    ai::ProposalItem item;
    item.page = 0;
    item.old = "100 000";
    item.new_text = "200 000";
    item.word_ids = {1, 2};
    chat.items.push_back(ai::Item{ai::Item::User{"исправь сумму"}});
    chat.items.push_back(ai::Item{ai::Item::Proposal{ai::ProposalState{"p1", {item, item}, {}, "open", 0}}});
    h.state().assistant.chats.lock()->chats.insert_or_assign(id, std::move(chat));
}

std::string error_text(const CommandResult& result) { return result ? "ok" : result.error().text(); }

}  // namespace

TEST(AiChats, AScopeKeepsItsChatAndANewChatReplacesAnEmptyOne) {
    Harness h;
    const std::uint64_t doc = open_contract(h);
    const Json scope = {{"scope", document_scope(doc)}};
    auto first = h.call("ai_chat_open", scope);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ((*first)["docKey"], fixture("contract.pdf").string());
    EXPECT_EQ((*first)["docName"], "contract.pdf");
    EXPECT_EQ(dump_json(*first), dump_json(Json{{"id", (*first)["id"]},
                                                {"docKey", (*first)["docKey"]},
                                                {"docName", "contract.pdf"},
                                                {"title", ""},
                                                {"items", Json::array()},
                                                {"running", false}}));
    EXPECT_EQ(h.call("ai_chat_open", scope)->at("id"), (*first)["id"]);

    ASSERT_TRUE(h.call("ai_chat_new", scope));
    ASSERT_TRUE(h.call("ai_chat_new", scope));
    EXPECT_EQ(h.state().assistant.chats.lock()->chats.size(), 1u);
    // Nothing reached the disk: a chat without items is never listed.
    EXPECT_EQ(h.call("ai_chat_list").value(), Json::array());
}

TEST(AiChats, RefusalsNameWhatIsMissing) {
    Harness h;
    const std::uint64_t doc = open_contract(h);
    EXPECT_EQ(error_text(h.call("ai_chat_open", {{"scope", document_scope(99)}})), "Документ закрыт");
    EXPECT_EQ(error_text(h.call("ai_chat_new", {{"scope", {{"kind", "compare"}, {"id", 5}}}})), "Такого сравнения нет");
    for (const Json& bad :
         {Json{{"kind", "window"}, {"id", 1}}, Json{{"kind", "document"}}, Json{{"kind", "document"}, {"id", -1}}}) {
        const std::string text = error_text(h.call("ai_chat_open", {{"scope", bad}}));
        EXPECT_EQ(text.rfind("invalid args `scope` for command `ai_chat_open`: ", 0), 0u) << text;
    }
    for (const char* id : {"..", "a/b", "", "0123abcd"})
        EXPECT_EQ(error_text(h.call("ai_chat_load", {{"id", id}})), "Чат не найден") << id;
    // Ids that name no chat change nothing and answer null: a deletion, a stop, a decision.
    for (const char* id : {"../settings", "nobody"})
        EXPECT_EQ(h.call("ai_chat_delete", {{"id", id}}).value(), Json(nullptr)) << id;
    EXPECT_EQ(h.call("ai_reject", {{"chat", "nobody"}, {"proposal", "p1"}}).value(), Json(nullptr));
    EXPECT_EQ(h.call("ai_mark_applied", {{"chat", "nobody"}, {"proposal", "p1"}, {"applied", 1}}).value(),
              Json(nullptr));
    EXPECT_EQ(h.call("ai_stop", {{"chat", "nobody"}}).value(), Json(nullptr));
    // An open chat without a turn has nothing to stop; deleting it twice answers null both times.
    const std::string chat = h.call("ai_chat_open", {{"scope", document_scope(doc)}}).value()["id"];
    EXPECT_EQ(h.call("ai_stop", {{"chat", chat}}).value(), Json(nullptr));
    EXPECT_EQ(h.call("ai_chat_delete", {{"id", chat}}).value(), Json(nullptr));
    EXPECT_EQ(h.call("ai_chat_delete", {{"id", chat}}).value(), Json(nullptr));
    EXPECT_TRUE(h.state().assistant.chats.lock()->chats.empty());
}

TEST(AiChats, DecisionsMarkTheProposalTellTheModelAndSaveTheChat) {
    Harness h;
    hold_chat_with_proposal(h, "c1");
    auto rejected = h.call("ai_reject", {{"chat", "c1"}, {"proposal", "p1"}});
    ASSERT_TRUE(rejected) << rejected.error();
    EXPECT_EQ((*rejected)["items"][1]["proposal"]["status"], "rejected");
    auto applied = h.call("ai_mark_applied", {{"chat", "c1"}, {"proposal", "p1"}, {"applied", 0}});
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ((*applied)["items"][1]["proposal"]["status"], "applied");
    EXPECT_EQ((*applied)["items"][1]["proposal"]["applied"], 0);
    EXPECT_EQ(dump_json((*applied)["items"][1]["proposal"]["items"][0]),
              R"({"block":0,"page":0,"old":"100 000","new":"200 000","reason":"","wordIds":[1,2],"action":null})");
    // An unknown proposal changes no item, yet leaves its note and is saved.
    auto unknown = h.call("ai_reject", {{"chat", "c1"}, {"proposal", "p9"}});
    ASSERT_TRUE(unknown) << unknown.error();
    EXPECT_EQ((*unknown)["items"], (*applied)["items"]);

    std::vector<std::string> conversation;
    for (const auto& message : h.state().assistant.chats.lock()->chats.at("c1").messages)
        conversation.push_back(message["role"].get<std::string>() + ": " + message["content"].get<std::string>());
    EXPECT_EQ(conversation,
              (std::vector<std::string>{"user: (Человек отклонил предложение p1.)", "assistant: Принято.",
                                        "user: (Человек применил 0 пунктов из предложения p1.)", "assistant: Принято.",
                                        "user: (Человек отклонил предложение p9.)", "assistant: Принято."}));
    // Saved: the list shows it, and a fresh load reads the decision back.
    const Json list = h.call("ai_chat_list").value();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], "c1");
    EXPECT_EQ(list[0]["messages"], 2);
    h.state().assistant.chats.lock()->chats.clear();
    EXPECT_EQ(h.call("ai_chat_load", {{"id", "c1"}})->at("items")[1]["proposal"]["status"], "applied");
}

TEST(AiChats, ApplyTakesAProposalOfTheActiveTabWhateverItsStatus) {
    Harness h;
    const std::uint64_t contract = open_contract(h);
    hold_chat_with_proposal(h, "c1");
    const auto apply = [&](std::uint64_t doc, const char* proposal) {
        return h.call("ai_apply_edits", {{"doc", doc}, {"chat", "c1"}, {"proposal", proposal}, {"selected", {0}}});
    };
    EXPECT_EQ(error_text(apply(contract, "p9")), "Предложение не найдено");
    ASSERT_TRUE(h.call("open_document", {{"path", fixture("text.pdf").string()}}));
    EXPECT_EQ(error_text(apply(contract, "p1")), "Откройте вкладку документа, к которому относятся правки");
    EXPECT_EQ(h.state().assistant.chats.lock()->chats.at("c1").messages.size(), 0u);

    // A rejected proposal can still be applied: its status becomes "applied" with the count.
    ASSERT_TRUE(h.call("ai_reject", {{"chat", "c1"}, {"proposal", "p1"}}));
    ASSERT_TRUE(h.call("activate_document", {{"id", contract}}));
    auto applied = apply(contract, "p1");
    ASSERT_TRUE(applied) << applied.error();
    const Json proposal = (*applied)["chat"]["items"][1]["proposal"];
    EXPECT_EQ(proposal["status"], "applied");
    EXPECT_EQ(proposal["applied"], (*applied)["applied"]);
    // Its one planned word edit was tried (the held proposal's word ids are not the sum's words).
    EXPECT_EQ((*applied)["applied"].get<std::size_t>() + (*applied)["skipped"].size(), 1u) << dump_json(*applied);
}

// A proposed word takes the length limit of replace_word: one of five million letters is skipped
// with its reason, and the document is left as it was.
TEST(AiChats, AProposedWordPastTheWordLimitIsSkipped) {
    Harness h;
    const std::uint64_t contract = open_contract(h);
    ai::Chat chat;
    chat.id = "c1";
    chat.doc_key = fixture("contract.pdf").string();
    ai::ProposalItem item;
    item.page = 0;
    item.old = "Договор";
    item.new_text = std::string(5'000'000, 'x');
    item.word_ids = {0};
    chat.items.push_back(ai::Item{ai::Item::Proposal{ai::ProposalState{"p1", {item}, {}, "open", 0}}});
    h.state().assistant.chats.lock()->chats.insert_or_assign("c1", std::move(chat));
    auto applied = h.call("ai_apply_edits", {{"doc", contract}, {"chat", "c1"}, {"proposal", "p1"}, {"selected", {0}}});
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ((*applied)["applied"], 0);
    EXPECT_EQ((*applied)["skipped"], Json::array({"стр. 1: слово длиннее 10000 знаков не поместится на странице"}));
    EXPECT_EQ(h.call("page_text", {{"page", 0}}).value()[0]["text"], "Договор");
}
