/*
 * Checks the text and JSON built for one turn with the model. A context window gives character
 * budgets; a document or a comparison becomes context text cut to such a budget; the system prompt
 * ends with that text; older messages are dropped until the history fits. Inputs are built in
 * memory and the tests share no state, so they run in any order. Most expectations are literal
 * strings, so a changed word, space or line break in the produced text fails them.
 */
#include "velkora-ai/turn_messages.hpp"

#include <gtest/gtest.h>

#include "velkora-text/text.hpp"

#include "document/document_builder.hpp"

using namespace velkora::ai;
using nlohmann::json;
using velkora::ai::testing::DocumentBuilder;

namespace {

Profile window(std::uint32_t tokens) {
    Profile p = default_profile();
    p.context_window = tokens;
    return p;
}

// The page count is passed apart from the builder's blocks, so a document can report 3 pages and
// hold no block. `pending` holds zero-based page indexes.
TurnContext document(const DocumentBuilder& b, std::uint64_t pages, std::vector<std::uint64_t> pending = {}) {
    return TurnContext{ai_document_from_comparable(b.document(), pages, std::move(pending))};
}

}  // namespace

TEST(TurnBudgets, FromTheContextWindow) {
    // Windows below 4000 tokens count as 4000: 4000 × 0.35 × 3.5 = 4900 for the history. The text
    // share is 0.4 (5600) with the flag set and 0.6 (8400) without it.
    for (const std::uint32_t small : {0u, 1000u, 4000u}) {
        EXPECT_EQ(history_budget(window(small)), 4900u);
        EXPECT_EQ(text_budget(window(small), true), 5600u);
        EXPECT_EQ(text_budget(window(small), false), 8400u);
    }
    EXPECT_EQ(history_budget(window(128000)), 156800u);
    // (7 × 0.35) × 3.5 in double precision is 8.574999…, truncated.
    EXPECT_EQ(history_budget(window(4001)), static_cast<std::size_t>(4001 * 0.35 * 3.5));
}

TEST(TurnContextText, DocumentForm) {
    // Pending indexes 0 and 2 are shown as pages 1 and 3.
    EXPECT_EQ(build_context_text(document(DocumentBuilder("Пустой"), 3, {0, 2}), 100, true),
              "Документ «Пустой»: страниц 3, блоков 0. Страницы 1, 3 ещё распознаются, их текста пока нет. Текста в "
              "документе не найдено.");
    DocumentBuilder b;
    // The 300-character paragraph makes the text fit a limit of 1000 but not one of 100.
    b.block(0, {"Заголовок"}, velkora::compare::CompareBlockKind::Heading).block(0, {std::string(300, 'x')});
    EXPECT_EQ(build_context_text(document(b, 1), 1000, true),
              "Документ «Договор»: страниц 1, блоков 2.\n\nТекст документа:\n\n--- страница 1 ---\n[стр. 1, b0] ## "
              "Заголовок\n[стр. 1, b1] " +
                  std::string(300, 'x') + "\n");
    // Over the limit with tools available, the text gives way to an outline that lists the heading
    // and leaves out the paragraph.
    EXPECT_EQ(build_context_text(document(b, 1), 100, true),
              "Документ «Договор»: страниц 1, блоков 2. Документ большой, ниже только оглавление; текст читай "
              "инструментами.\n\nДокумент «Договор», страниц 1, блоков 2.\n[стр. 1, b0] Заголовок\n");
    // Without tools the model could not fetch the rest, so the text itself is kept up to the cut
    // and closed with a note.
    const std::string cut = build_context_text(document(b, 1), 100, false);
    EXPECT_TRUE(cut.starts_with("Документ «Договор»: страниц 1, блоков 2.\n\nТекст документа:\n")) << cut;
    EXPECT_TRUE(cut.ends_with("(обрезано: запросите продолжение через read_pages или read_blocks)\n"));
}

TEST(TurnContextText, ComparisonForm) {
    ComparisonContext c;
    c.a.name = "v1";
    c.b.name = "v2";
    c.result.summary.similarity = 0.125;  // 12.5 rounds to the even 12
    EXPECT_EQ(
        build_context_text(TurnContext{c}, 10000, true),
        "Было (A): «v1», стало (B): «v2». Сходство 12 %. Изменений 0: вставок 0, удалений 0, замен 0, перемещений 0, "
        "мелких 0, сомнительных (ошибки распознавания) 0.\n\nИзменения:\n");
    c.result.summary.similarity = 0.375;
    // 37.5 goes up to the even 38. Together with 12.5 giving 12, this tells ties-to-even from both
    // truncation and rounding half up.
    EXPECT_NE(build_context_text(TurnContext{c}, 10000, true).find("Сходство 38 %"), std::string::npos);
    for (std::size_t i = 0; i < 4; ++i) {
        velkora::compare::CompareChange change;
        change.id = i;
        change.kind = velkora::compare::ChangeKind::Insert;
        change.ocr_doubt = i == 0;
        if (i == 1) change.minor = velkora::compare::MinorKind::Case;
        c.result.changes.push_back(change);
    }
    // Ids are shown plus one. The unflagged changes 2 and 3 come first, as 3 and 4, ahead of the
    // doubtful and the case-only one.
    const std::string all = build_context_text(TurnContext{c}, 10000, true);
    EXPECT_TRUE(
        all.ends_with("Изменения:\n[изм. 3] вставка\n[изм. 4] вставка\n[изм. 1] возможно ошибка распознавания\n"
                      "[изм. 2] регистр\n"))
        << all;
    // Limits count code points, not bytes; a Cyrillic letter takes two bytes in UTF-8, so a byte
    // length would be too large here.
    const std::size_t header = velkora::text::code_point_count(all.substr(0, all.find("[изм.")));
    // "[изм. 3] вставка" is 16 code points without its line break, so exactly one change fits. The
    // closing note comes on top of the limit.
    EXPECT_TRUE(build_context_text(TurnContext{c}, header + 16, true)
                    .ends_with("Изменения:\n[изм. 3] вставка\n… ещё 3 изменений: смотри list_changes.\n"));
    // A limit smaller than the header still leaves the header whole and counts all 4 changes as
    // left out.
    EXPECT_TRUE(
        build_context_text(TurnContext{c}, 5, true).ends_with("Изменения:\n… ещё 4 изменений: смотри list_changes.\n"));
}

TEST(TurnSystemPrompt, PartsInOrder) {
    const TurnContext doc{AiDocument{}};
    // Instructions made only of blanks add no section: the context directly follows the fixed
    // text.
    const std::string with_tools = build_system_prompt(doc, "КОНТЕКСТ", true, "  ");
    EXPECT_TRUE(with_tools.starts_with("Ты — ИИ-ассистент в редакторе PDF «Велкора»."));
    EXPECT_NE(with_tools.find("\n\nДокумент разбит на блоки с метками вида [стр. 3, b12]."), std::string::npos);
    EXPECT_TRUE(with_tools.ends_with("Пароль ты не задаёшь и не спрашиваешь.\n\nКОНТЕКСТ"));
    const std::string without = build_system_prompt(TurnContext{ComparisonContext{}}, "К", false, "\n Пиши кратко. \t");
    EXPECT_TRUE(
        without.ends_with("list_changes, get_change, read_pages и search.\n\nИнструменты недоступны: весь доступный "
                          "текст приведён ниже.\n\nДополнительные указания:\nПиши кратко.\n\nК"))
        << without;
}

TEST(TurnHistory, TrimmedToItsBudget) {
    const json user = {{"role", "user"}, {"content", std::string(100, 'u')}};
    const json assistant = {{"role", "assistant"}, {"content", ""}, {"tool_calls", json::array({{{"id", "c"}}})}};
    const json tool = {{"role", "tool"}, {"tool_call_id", "c"}, {"content", std::string(100, 't')}};
    const json answer = {{"role", "assistant"}, {"content", "ответ"}};
    const std::vector<json> history = {user, assistant, tool, tool, user, answer};
    EXPECT_EQ(trim_history(history, 100000), history);
    // The limit equals the size of the last two messages, so a history exactly at its budget is
    // kept.
    const std::size_t tail = display_char_count(user) + display_char_count(answer);
    EXPECT_EQ(trim_history(history, tail), (std::vector<json>{user, answer}));
    // Even the only message is dropped when it alone exceeds the budget.
    EXPECT_EQ(trim_history({user}, 10), std::vector<json>{});
    // A value without a text role stops the dropping.
    const std::vector<json> odd = {user, json(7), answer};
    EXPECT_EQ(trim_history(odd, display_char_count(json(7)) + display_char_count(answer)),
              (std::vector<json>{json(7), answer}));
    // The count is taken on the serialised form in code points: the escaped line break counts as
    // two, "я" as one though it is two bytes, so 18 bytes give 17.
    EXPECT_EQ(display_char_count(json{{"b", "я\n"}, {"a", 1}}), std::string_view(R"({"a":1,"b":"я\n"})").size() - 1);
}

TEST(TurnMessageForms, AsSentAndStored) {
    ChatReply reply;
    // Without tool calls the key is left out, while empty content stays. nlohmann::json sorts
    // object keys, which fixes the order in these strings.
    EXPECT_EQ(assistant_message_json(reply).dump(), R"({"content":"","role":"assistant"})");
    reply.tool_calls = {{"c1", "search", R"({"query":"x"})"}};
    // The arguments travel as a string holding JSON, not as a nested object, hence the escaped
    // quotes.
    EXPECT_EQ(
        assistant_message_json(reply).dump(),
        R"({"content":"","role":"assistant","tool_calls":[{"function":{"arguments":"{\"query\":\"x\"}","name":"search"},"id":"c1","type":"function"}]})");
    EXPECT_EQ(tool_result_json("c1", "t").dump(), R"({"content":"t","role":"tool","tool_call_id":"c1"})");
    EXPECT_EQ(
        picture_message_sent(3, "data:x").dump(),
        R"({"content":[{"text":"Картинка страницы 3.","type":"text"},{"image_url":{"url":"data:x"},"type":"image_url"}],"role":"user"})");
    // The stored form replaces the image data with a short text. The page number is printed as
    // given, without adding one. The `j` delimiter is needed because the text contains `)"`, which
    // would end a plain raw string.
    EXPECT_EQ(picture_message_stored(3).dump(),
              R"j({"content":"(картинка страницы 3 была показана модели)","role":"user"})j");
}
