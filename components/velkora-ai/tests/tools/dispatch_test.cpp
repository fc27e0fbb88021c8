/*
 * Runs tool calls by name with raw argument text, as a model would send them, and checks the text,
 * the one-line summary, and any picture or proposal that comes back. Small documents and
 * comparisons are built in memory, then wrapped in a callable that keeps the context, the proposal
 * counter and the list of rendered pages between calls. Because of that shared state, the order of
 * calls within a test matters: proposal ids and the rendered list build up. The last tests pin the
 * listing's length limit and the wording of change lines.
 */
#include <gtest/gtest.h>

#include "velkora-ai/tools.hpp"
#include "velkora-text/text.hpp"

#include "document/document_builder.hpp"

using namespace velkora::ai;
using velkora::ai::testing::DocumentBuilder;
using velkora::compare::ChangeKind;
using velkora::compare::CompareChange;
using velkora::compare::MinorKind;

namespace {

// Blocks 0, 1 and 2 open pages 0, 1 and 2. The loop starts at 3 so that each added text carries
// its own block id: "блок 4" is b4. These three all lie on the last page.
AiDocument three_pages() {
    DocumentBuilder b;
    b.block(0, {"Договор поставки"}).block(1, {"Срок оплаты 10 дней"}).block(2, {"Подписи сторон"});
    for (int i = 3; i < 6; ++i) b.block(2, {"блок " + std::to_string(i)});
    return ai_document_from_comparable(b.document(), 3, {});
}

CompareChange change(std::size_t id, ChangeKind kind, std::optional<std::uint64_t> page_a,
                     std::optional<std::uint64_t> page_b) {
    CompareChange c;
    c.id = id;
    c.kind = kind;
    if (kind != ChangeKind::Insert) {
        c.a = velkora::compare::ChangeSpan{};
        c.a->text = "было " + std::to_string(id);
        c.a->first.page = page_a;
        c.a->first.line = 4;
    }
    if (kind != ChangeKind::Delete) {
        c.b = velkora::compare::ChangeSpan{};
        c.b->text = "стало " + std::to_string(id);
        c.b->first.page = page_b;
        c.b->first.line = 6;
    }
    return c;
}

// The word "10" stands only in document a and "30" only in b, so a search shows which side was
// read. Kinds repeat every four changes: moves get ids 1, 5, 9 and are shown to the model as 2, 6,
// 10.
ComparisonContext comparison(std::size_t count = 0) {
    DocumentBuilder a("А"), b("Б");
    a.block(0, {"срок 10 дней"});
    b.block(0, {"срок 30 дней"});
    ComparisonContext context{
        ai_document_from_comparable(a.document(), 1, {}), ai_document_from_comparable(b.document(), 1, {}), {}};
    const ChangeKind kinds[] = {ChangeKind::Replace, ChangeKind::Move, ChangeKind::Insert, ChangeKind::Delete};
    for (std::size_t i = 0; i < count; ++i) context.result.changes.push_back(change(i, kinds[i % 4], 0, std::nullopt));
    return context;
}

struct Dispatch {
    explicit Dispatch(TurnContext given) : context(std::move(given)) {}

    TurnContext context;
    std::uint64_t counter = 0;
    // Zero-based pages the callback was asked for, kept so that a test can prove a refused page
    // was never rendered.
    std::vector<std::uint64_t> rendered;

    // The render callback notes the page before it decides, so failed renders are recorded too.
    // Index 2, the third page, always fails. The counter member goes into each call, which lets
    // proposal ids run on from one call to the next.
    ToolOutcome operator()(std::string_view name, std::string_view arguments) {
        const RenderPagePicture render = [this](std::uint64_t page) -> std::expected<std::string, PageRenderError> {
            rendered.push_back(page);
            if (page == 2) return std::unexpected(PageRenderError{"PDFium недоступен"});
            return "data:image/png;base64,AAAA";
        };
        return dispatch_tool_call(context, render, name, arguments, counter);
    }
};

}  // namespace

TEST(ToolDispatch, DocumentTools) {
    Dispatch run{TurnContext{three_pages()}};
    // Arguments that are empty, not JSON or not an object fall back to page 1. Numbers may come as
    // strings with spaces or a plus sign, and a "to" below "from" does not widen the range. For
    // read_blocks "b4" is dropped while the repeated 3 counts twice, giving 3. Tool names are
    // case-sensitive, and a tool of the comparison form is unknown here.
    const std::pair<std::pair<std::string, std::string>, std::string> summaries[] = {
        {{"read_pages", ""}, "Читал стр. 1"},
        {{"read_pages", "not json"}, "Читал стр. 1"},
        {{"read_pages", R"({"from":3})"}, "Читал стр. 3"},
        {{"read_pages", R"({"from":"2","to":" 4 "})"}, "Читал стр. 2–4"},
        {{"read_pages", R"({"from":-1})"}, "Читал стр. 1"},
        {{"read_pages", R"({"from":"+2","to":1.0})"}, "Читал стр. 2"},
        {{"read_pages", R"([1,2])"}, "Читал стр. 1"},
        {{"read_blocks", R"({"ids":[3,"b4",5,3]})"}, "Читал фрагменты: 3"},
        {{"read_blocks", R"({"ids":"3"})"}, "Читал фрагменты: 0"},
        {{"document_info", "{}"}, "Посмотрел оглавление"},
        {{"search", R"({"query":"оплаты"})"}, "Искал «оплаты» — 1 мест"},
        {{"search", R"({"query":"неустойка"})"}, "Искал «неустойка» — 0 мест"},
        {{"list_changes", "{}"}, "Неизвестный инструмент list_changes"},
        {{"Search", "{}"}, "Неизвестный инструмент Search"},
    };
    for (const auto& [call, summary] : summaries)
        EXPECT_EQ(run(call.first, call.second).summary, summary) << call.second;
    EXPECT_EQ(run("read_pages", R"({"from":3})").text.find("Договор"), std::string::npos);
    // Blocks keep the order asked for, and the page heading is printed once for neighbours on the
    // same page.
    EXPECT_EQ(run("read_blocks", R"({"ids":[3,"b4",5,3]})").text,
              "\n--- страница 3 ---\n[стр. 3, b3] блок 3\n[стр. 3, b5] блок 5\n[стр. 3, b3] блок 3\n");
    EXPECT_EQ(run("search", R"({"query":"неустойка"})").text, "«неустойка» не найдено.");
    EXPECT_EQ(run("search", R"({"query":"сторон"})").text, "[стр. 3, b2] …Подписи сторон…");
    EXPECT_EQ(run("get_change", "{}").text, "Инструмента get_change здесь нет.");
}

TEST(ToolDispatch, ViewPage) {
    Dispatch run{TurnContext{three_pages()}};
    // Page 0 is raised to 1. The picture carries the one-based number, while the callback receives
    // index 0.
    const ToolOutcome first = run("view_page", R"({"page":0})");
    EXPECT_EQ(first.text, "Картинка страницы 1 приложена следующим сообщением.");
    EXPECT_EQ(first.summary, "Смотрел картинку стр. 1");
    EXPECT_EQ(first.picture, (ToolPicture{1, "data:image/png;base64,AAAA"}));
    const ToolOutcome beyond = run("view_page", R"({"page":4})");
    EXPECT_EQ(beyond.text, "Страницы 4 нет.");
    EXPECT_EQ(beyond.summary, "Страницы 4 нет");
    EXPECT_FALSE(beyond.picture);
    // The renderer's message goes to the model in the text; the summary stays general.
    const ToolOutcome failed = run("view_page", R"({"page":3})");
    EXPECT_EQ(failed.text, "Картинку не получить: PDFium недоступен");
    EXPECT_EQ(failed.summary, "Картинка недоступна");
    // Page 4 is missing from the list: it was refused before the callback was reached.
    EXPECT_EQ(run.rendered, (std::vector<std::uint64_t>{0, 2}));
    // The largest 64-bit number must survive intact; if it wrapped around, it could pass for an
    // existing page.
    EXPECT_EQ(run("view_page", R"({"page":18446744073709551615})").summary, "Страницы 18446744073709551615 нет");
}

TEST(ToolDispatch, Proposals) {
    Dispatch run{TurnContext{three_pages()}};
    // A proposal that finds nothing is still returned and still uses up a number, so the next one
    // is p2.
    const ToolOutcome none = run("propose_edits", R"({"edits":[{"old":"неустойка","new":"пеня"}]})");
    EXPECT_EQ(
        none.text,
        "Предложено правок: 0. Человек видит список и сам решит, применять ли; не говори, что правки уже внесены. Не "
        "найдено в документе: «неустойка».");
    EXPECT_EQ(none.summary, "Предложил правок: 0");
    ASSERT_TRUE(none.proposal);
    EXPECT_EQ(none.proposal->id, "p1");
    const ToolOutcome edit = run("propose_edits", R"({"edits":[{"old":"10 дней","new":"30 дней","block":1}]})");
    EXPECT_EQ(edit.summary, "Предложил правок: 1");
    EXPECT_EQ(edit.proposal->id, "p2");
    // One unknown action does not sink the others: "print" is kept and "fly" is reported back.
    const ToolOutcome actions = run("propose_actions", R"({"actions":[{"kind":"print"},{"kind":"fly"}]})");
    EXPECT_EQ(
        actions.text,
        "Предложено действий: 1. Человек видит список и сам решит, выполнять ли; не говори, что они уже выполнены. Не "
        "принято: неизвестное действие «fly».");
    EXPECT_EQ(actions.summary, "Предложил действий: 1");
    EXPECT_EQ(run.counter, 3u);
    EXPECT_EQ(run("propose_actions", "{}").proposal->id, "p4");
}

TEST(ToolDispatch, ComparisonTools) {
    Dispatch run{TurnContext{comparison(6)}};
    const auto& changes = std::get<ComparisonContext>(run.context.form).result.changes;
    // Only a lowercase "b" selects the new side; "B" reads the old one. The summary repeats the
    // range asked for, even 2–3 on a document of one page.
    EXPECT_EQ(run("read_pages", R"({"side":"b"})").summary, "Читал «стало» стр. 1–1");
    EXPECT_EQ(run("read_pages", R"({"side":"B","from":2,"to":3})").summary, "Читал «было» стр. 2–3");
    EXPECT_NE(run("search", R"({"side":"b","query":"30"})").text.find("срок 30"), std::string::npos);
    // Without "side" the old document is searched, and "30" is not in it.
    EXPECT_EQ(run("search", R"({"query":"30"})").text, "«30» не найдено.");
    // Change ids are one-based for the model, so 0 never exists, and a missing id is treated as 0.
    EXPECT_EQ(run("get_change", R"({"id":0})").text, "Изменения 0 нет.");
    EXPECT_EQ(run("get_change", "{}").summary, "Изменения 0 нет");
    EXPECT_EQ(run("get_change", R"({"id":"7"})").text, "Изменения 7 нет.");
    const ToolOutcome second = run("get_change", R"({"id":"2"})");
    // Id "2", accepted as a string, is the element at index 1.
    EXPECT_EQ(second.text, format_change_line(changes[1]));
    EXPECT_EQ(second.summary, "Смотрел изм. 2");
    for (const std::string name : {"document_info", "view_page", "propose_edits"}) {
        EXPECT_EQ(run(name, "{}").text, "Инструмента " + name + " здесь нет.");
    }
}

TEST(ToolDispatch, ListChanges) {
    Dispatch run{TurnContext{comparison(12)}};
    // Lines are joined without a trailing newline, hence the added one.
    const auto lines = [](const ToolOutcome& o) { return std::count(o.text.begin(), o.text.end(), '\n') + 1; };
    // A limit of 0 is raised to 1.
    EXPECT_EQ(run("list_changes", R"({"limit":0})").summary, "Смотрел список изменений: 1");
    EXPECT_EQ(lines(run("list_changes", R"({"limit":1000})")), 12);
    EXPECT_EQ(run("list_changes", R"({"kind":"ALL"})").summary, "Смотрел список изменений: 12");
    // "from" counts within the filtered list, not by change id. The moves are 2, 6 and 10, so the
    // third is change 10 and a fourth does not exist.
    const ToolOutcome moves = run("list_changes", R"({"kind":"move","from":3})");
    EXPECT_EQ(moves.summary, "Смотрел список изменений: 1");
    EXPECT_TRUE(moves.text.starts_with("[изм. 10] перемещение")) << moves.text;
    EXPECT_EQ(run("list_changes", R"({"kind":"move","from":4})").text, "Изменений нет.");
    EXPECT_EQ(run("list_changes", R"({"from":12,"limit":5})").summary, "Смотрел список изменений: 1");

    Dispatch empty{TurnContext{comparison(0)}};
    EXPECT_EQ(empty("list_changes", "{}").text, "Изменений нет.");
    EXPECT_EQ(empty("list_changes", "{}").summary, "Смотрел список изменений: 0");
}

TEST(ToolDispatch, ListingsAreCutAt24000Characters) {
    // One change whose line has exactly `chars` characters.
    const auto listing = [](std::size_t chars) {
        // The line is measured with empty text and then filled up to the wanted length. The filler
        // letter takes two bytes in UTF-8, so a limit counted in bytes would cut the
        // 24000-character line and fail the test.
        CompareChange c = change(0, ChangeKind::Insert, std::nullopt, 0);
        c.b->text.clear();
        const std::size_t frame = velkora::text::code_point_count(format_change_line(c));
        for (std::size_t i = frame; i < chars; ++i) c.b->text += "ж";
        Dispatch run{TurnContext{ComparisonContext{{}, {}, {{c}, {}, {}}}}};
        return run("list_changes", "{}");
    };
    const ToolOutcome whole = listing(24000);
    EXPECT_EQ(velkora::text::code_point_count(whole.text), 24000u);
    // One character over the limit keeps the first 24000 and appends the note, which is not
    // counted in them.
    const ToolOutcome cut = listing(24001);
    const std::string note = "\n… (обрезано: запросите продолжение с параметром from)";
    ASSERT_TRUE(cut.text.ends_with(note));
    EXPECT_EQ(velkora::text::code_point_count(cut.text.substr(0, cut.text.size() - note.size())), 24000u);
    EXPECT_EQ(cut.summary, "Смотрел список изменений: 1");
}

TEST(ToolDispatch, ChangeLines) {
    // Id 4 is shown as 5 and page 1 as 2; the new side has no page, so its line is given instead.
    CompareChange c = change(4, ChangeKind::Replace, 1, std::nullopt);
    EXPECT_EQ(format_change_line(c), "[изм. 5] замена; было (стр. 2): «было 4»; стало (строка 7): «стало 4»");
    c.minor = MinorKind::Case;
    EXPECT_TRUE(format_change_line(c).starts_with("[изм. 5] регистр;"));
    c.minor = MinorKind::Punct;
    EXPECT_TRUE(format_change_line(c).starts_with("[изм. 5] пунктуация;"));
    // The minor kind is still set here, which shows that recognition doubt takes precedence over
    // it.
    c.ocr_doubt = true;
    EXPECT_TRUE(format_change_line(c).starts_with("[изм. 5] возможно ошибка распознавания;"));
    // The surrounding words are left out of the list line and added only by get_change.
    c = change(0, ChangeKind::Insert, std::nullopt, std::nullopt);
    c.before = "до";
    c.after = "после";
    EXPECT_EQ(format_change_line(c), "[изм. 1] вставка; стало (строка 7): «стало 0»");
    Dispatch run{TurnContext{ComparisonContext{{}, {}, {{c}, {}, {}}}}};
    EXPECT_EQ(run("get_change", R"({"id":1})").text, format_change_line(c) + "\nОкружение: …до ⟨изменение⟩ после…");
}
