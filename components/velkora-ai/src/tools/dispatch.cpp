// One tool call of the model run against the turn's document or comparison.

#include <algorithm>

#include <fmt/format.h>

#include "velkora-ai/proposals.hpp"
#include "velkora-ai/tool_arguments.hpp"
#include "velkora-ai/tools.hpp"
#include "velkora-text/text.hpp"

namespace velkora::ai {
namespace {

using nlohmann::json;

// An empty list gives an empty string, and a single text comes out without the separator.
std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += separator;
        out += texts[i];
    }
    return out;
}

ToolOutcome search_tool(const AiDocument& document, const json& args) {
    const std::string query = read_text_argument(args, "query");
    // The byte size is tested first because it is cheap and a character takes at least one byte: a
    // query within the limit in bytes is also within it in characters. Only a longer one needs the
    // count, as Cyrillic letters take two bytes each in UTF-8 and may still fit.
    if (query.size() > kSearchQueryChars && text::code_point_count(query) > kSearchQueryChars) {
        return {fmt::format("Запрос длиннее {} знаков: такого текста в документе нет.", kSearchQueryChars),
                "Искал слишком длинный текст — 0 мест",
                {},
                {}};
    }
    // The summary counts the hits returned by this call, which asks for kSearchMaxHits, so it need
    // not be the number of all the places in the document.
    const std::vector<AiSearchHit> hits = search_document(document, query, kSearchMaxHits);
    std::vector<std::string> lines;
    lines.reserve(hits.size());
    for (const AiSearchHit& hit : hits) lines.push_back(hit.line);
    std::string text = hits.empty() ? fmt::format("«{}» не найдено.", query) : joined(lines, "\n");
    return {std::move(text), fmt::format("Искал «{}» — {} мест", query, hits.size()), {}, {}};
}

// Both ends are 1-based and inclusive, as the model writes them; equal ends mean one page.
struct PageRange {
    std::uint64_t from;
    std::uint64_t to;
};

// A missing or unreadable "from" becomes 1 and a missing "to" becomes "from": {} gives 1–1,
// {"from": 5} gives 5–5, {"to": 5} gives 1–5. Neither the order of the ends nor the page count is
// checked here; the range goes to render_pages as it is.
PageRange page_range(const json& args) {
    const std::uint64_t from = read_u64_argument(args, "from").value_or(1);
    return {from, read_u64_argument(args, "to").value_or(from)};
}

ToolOutcome read_pages_tool(const AiDocument& document, const json& args) {
    const auto [from, to] = page_range(args);
    std::string summary = from == to ? fmt::format("Читал стр. {}", from) : fmt::format("Читал стр. {}–{}", from, to);
    return {render_pages(document, from, to, kToolTextBudget), std::move(summary), {}, {}};
}

// Entries of "ids" that json_u64_items can't read are dropped, so the summary counts the numbers
// asked for after that, whether or not such blocks exist.
ToolOutcome read_blocks_tool(const AiDocument& document, const json& args) {
    const std::vector<std::uint64_t> ids = json_u64_items(read_list_argument(args, "ids"));
    return {render_blocks_by_number(document, ids, kToolTextBudget),
            fmt::format("Читал фрагменты: {}", ids.size()),
            {},
            {}};
}

// The text only announces the picture; the picture itself travels in the last field of the
// outcome, and run_tool_calls sends it as a separate message after the results of the round. Each
// failure is an ordinary text answer, so the model can go on.
ToolOutcome view_page_tool(const AiDocument& document, const RenderPagePicture& render, const json& args) {
    std::uint64_t page = read_u64_argument(args, "page").value_or(1);
    // Page 0 is read as the first page; without this `page - 1` below would wrap to the largest
    // unsigned value.
    if (page == 0) page = 1;
    // This also covers a document with no pages: page 1 is greater than 0, and the renderer is not
    // called.
    if (page > document.page_count) {
        return {fmt::format("Страницы {} нет.", page), fmt::format("Страницы {} нет", page), {}, {}};
    }
    // The callback may be empty, and calling it then would fail, so its absence is turned into the
    // same kind of error as a failed render. It takes a 0-based page, while the texts for the
    // model and the user keep the 1-based number.
    auto picture = render ? render(page - 1)
                          : std::expected<std::string, PageRenderError>(
                                std::unexpected(PageRenderError{"картинки страниц здесь недоступны"}));
    if (!picture) {
        return {fmt::format("Картинку не получить: {}", picture.error().text), "Картинка недоступна", {}, {}};
    }
    return {fmt::format("Картинка страницы {} приложена следующим сообщением.", page),
            fmt::format("Смотрел картинку стр. {}", page),
            {},
            ToolPicture{page, std::move(*picture)}};
}

// The answer to a proposal: `text` for the model, then what was left out under `missing_label`.
ToolOutcome proposal_tool(ProposalOutcome proposal, std::string text, std::string_view missing_label,
                          std::string summary) {
    // `missing` has to be read here, before the return statement moves the proposal away.
    if (!proposal.missing.empty()) text += fmt::format(" {}: {}.", missing_label, joined(proposal.missing, "; "));
    return {std::move(text), std::move(summary), std::move(proposal), {}};
}

ToolOutcome propose_edits_tool(const AiDocument& document, const json& args, std::uint64_t& counter) {
    ProposalOutcome proposal = build_edit_proposal(document, read_list_argument(args, "edits"), counter);
    // Taken before the move: the arguments of the call below are evaluated in no fixed order, so
    // reading `proposal.items` among them could see a moved-from list.
    const std::size_t count = proposal.items.size();
    return proposal_tool(std::move(proposal),
                         fmt::format("Предложено правок: {}. Человек видит список и сам решит, применять ли; не "
                                     "говори, что правки уже внесены.",
                                     count),
                         "Не найдено в документе", fmt::format("Предложил правок: {}", count));
}

// Works as propose_edits_tool does. The outcome carries a proposal even when all the elements were
// left out, and the counter has advanced by then.
ToolOutcome propose_actions_tool(const AiDocument& document, const json& args, std::uint64_t& counter) {
    ProposalOutcome proposal = build_action_proposal(document, read_list_argument(args, "actions"), counter);
    const std::size_t count = proposal.items.size();
    return proposal_tool(std::move(proposal),
                         fmt::format("Предложено действий: {}. Человек видит список и сам решит, выполнять ли; не "
                                     "говори, что они уже выполнены.",
                                     count),
                         "Не принято", fmt::format("Предложил действий: {}", count));
}

// An empty result means that the name is not a tool for a single document; dispatch_tool_call then
// words the answer. The counter is touched only by the two proposal tools, the renderer only by
// "view_page".
std::optional<ToolOutcome> document_tool(const AiDocument& document, const RenderPagePicture& render,
                                         std::string_view name, const json& args, std::uint64_t& counter) {
    if (name == "document_info") return ToolOutcome{document_info_text(document), "Посмотрел оглавление", {}, {}};
    if (name == "read_pages") return read_pages_tool(document, args);
    if (name == "read_blocks") return read_blocks_tool(document, args);
    if (name == "search") return search_tool(document, args);
    if (name == "view_page") return view_page_tool(document, render, args);
    if (name == "propose_edits") return propose_edits_tool(document, args, counter);
    if (name == "propose_actions") return propose_actions_tool(document, args, counter);
    return std::nullopt;
}

// Only the exact string "b" selects the second side. A missing key, another value or arguments
// that failed to parse (null) select side a.
bool side_b(const json& args) {
    if (!args.is_object()) return false;
    const auto it = args.find("side");
    return it != args.end() && *it == "b";
}

// The model takes `id` from lines that print `change.id + 1`, yet the lookup goes by position. The
// two agree only while each change's id is its 0-based index in `result.changes`; reordering or
// filtering that list would break this.
ToolOutcome get_change_tool(const compare::CompareResult& result, const json& args) {
    const std::uint64_t id = read_u64_argument(args, "id").value_or(0);
    // 0 also stands for a missing or unreadable id, and testing it first keeps `id - 1` from
    // wrapping.
    if (id == 0 || id > result.changes.size()) {
        return {fmt::format("Изменения {} нет.", id), fmt::format("Изменения {} нет", id), {}, {}};
    }
    const compare::CompareChange& change = result.changes[id - 1];
    std::string text = format_change_line(change);
    if (!change.before.empty() || !change.after.empty()) {
        text += fmt::format("\nОкружение: …{} ⟨изменение⟩ {}…", change.before, change.after);
    }
    return {std::move(text), fmt::format("Смотрел изм. {}", id), {}, {}};
}

// The first `limit` characters of the text.
std::string first_chars(const std::string& text, std::size_t limit) {
    // The offset moves by whole code points, so the cut never lands inside a multi-byte character.
    // A text shorter than the limit comes back whole.
    std::size_t offset = 0;
    for (std::size_t n = 0; n < limit && offset < text.size(); ++n) text::next_code_point(text, offset);
    return text.substr(0, offset);
}

ToolOutcome list_changes_tool(const compare::CompareResult& result, const json& args) {
    const std::uint64_t from = read_u64_argument(args, "from").value_or(0);
    std::uint64_t limit = read_u64_argument(args, "limit").value_or(kListChangesDefaultLimit);
    // A limit of 0 becomes 1, and one above the maximum is lowered to it.
    limit = std::clamp<std::uint64_t>(limit, 1, kListChangesMaxLimit);
    // `from` is a 1-based position among the changes that pass the kind filter, not a change
    // number: from = 3 with kind "insert" skips two insertions and starts at the third, whatever
    // number its line shows. 0 and 1 both start at the beginning, as the max keeps the subtraction
    // from wrapping.
    ListedChanges listing(result.changes, read_text_argument(args, "kind"), std::max<std::uint64_t>(from, 1) - 1,
                          limit);
    std::vector<std::string> lines;
    while (auto line = listing.next_listed_change()) lines.push_back(std::move(*line));
    const std::string summary = fmt::format("Смотрел список изменений: {}", lines.size());
    // Reached when no change passes the filter and also when `from` lies past the last one.
    if (lines.empty()) return {"Изменений нет.", summary, {}, {}};
    std::string text = joined(lines, "\n");
    // The cut counts characters and may fall inside a line, and the note comes on top of the
    // limit. The summary was made before it and still counts all the lines collected.
    if (text::code_point_count(text) > kListChangesMaxChars) {
        text = first_chars(text, kListChangesMaxChars) + "\n… (обрезано: запросите продолжение с параметром from)";
    }
    return {std::move(text), summary, {}, {}};
}

// The two reading tools work on one side of the comparison, chosen by "side"; the other two work
// on the list of changes. Proposal tools are unknown here, which is why no counter is passed.
std::optional<ToolOutcome> comparison_tool(const ComparisonContext& comparison, std::string_view name,
                                           const json& args) {
    if (name == "search") return search_tool(side_b(args) ? comparison.b : comparison.a, args);
    if (name == "read_pages") {
        const bool b = side_b(args);
        const auto [from, to] = page_range(args);
        return ToolOutcome{render_pages(b ? comparison.b : comparison.a, from, to, kToolTextBudget),
                           fmt::format("Читал {} стр. {}–{}", b ? "«стало»" : "«было»", from, to),
                           {},
                           {}};
    }
    if (name == "get_change") return get_change_tool(comparison.result, args);
    if (name == "list_changes") return list_changes_tool(comparison.result, args);
    return std::nullopt;
}

// The order of the tests is the precedence: a recognition doubt hides everything else, then a
// minor difference hides the kind. The filter in kind_passes looks at `kind` alone, so a listing
// of insertions can contain lines labelled as a possible recognition error.
std::string change_label(const compare::CompareChange& change) {
    if (change.ocr_doubt) return "возможно ошибка распознавания";
    if (change.minor == compare::MinorKind::Punct) return "пунктуация";
    if (change.minor == compare::MinorKind::Case) return "регистр";
    switch (change.kind) {
        case compare::ChangeKind::Insert: return "вставка";
        case compare::ChangeKind::Delete: return "удаление";
        case compare::ChangeKind::Move: return "перемещение";
        // Leaves the switch for the shared return, which also gives the function a result for a
        // value outside the enumeration.
        case compare::ChangeKind::Replace: break;
    }
    return "замена";
}

// The page is preferred and the line is used only when no page is known. Both are stored 0-based
// and printed 1-based, so page 0 reads "стр. 1".
std::string span_place(const compare::ChangeSpan& span) {
    if (span.first.page) return fmt::format("стр. {}", *span.first.page + 1);
    return fmt::format("строка {}", span.first.line + 1);
}

// An empty or unknown filter lets everything through, so a call without "kind", or with a misspelt
// one, lists all changes.
bool kind_passes(std::string_view filter, compare::ChangeKind kind) {
    if (filter == "insert") return kind == compare::ChangeKind::Insert;
    if (filter == "delete") return kind == compare::ChangeKind::Delete;
    if (filter == "replace") return kind == compare::ChangeKind::Replace;
    if (filter == "move") return kind == compare::ChangeKind::Move;
    return true;
}

}  // namespace

// Either side may be absent, and its part is then left out: a change with only `b` and id 4 gives
// "[изм. 5] вставка; стало (…): «…»".
std::string format_change_line(const compare::CompareChange& change) {
    std::string out = fmt::format("[изм. {}] {}", change.id + 1, change_label(change));
    if (change.a) out += fmt::format("; было ({}): «{}»", span_place(*change.a), change.a->text);
    if (change.b) out += fmt::format("; стало ({}): «{}»", span_place(*change.b), change.b->text);
    return out;
}

// `skip` and `take` both count changes that pass the filter; nothing is scanned until the first
// call of next_listed_change.
ListedChanges::ListedChanges(const std::vector<compare::CompareChange>& changes, std::string kind, std::uint64_t skip,
                             std::uint64_t take)
    : changes_(changes), kind_(std::move(kind)), skip_(skip), take_(take) {}

// `position_` moves past the returned change, so each call goes on where the last one stopped. At
// the end it stays there, and further calls keep returning null.
const compare::CompareChange* ListedChanges::next_of_kind() {
    while (position_ < changes_.size()) {
        const compare::CompareChange& change = changes_[position_++];
        if (kind_passes(kind_, change.kind)) return &change;
    }
    return nullptr;
}

// `n` is counted from 0 and from the current position: n = 2 passes over two matching changes and
// returns the third. Null means that the list ran out on the way.
const compare::CompareChange* ListedChanges::nth_listed_change(std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i) {
        if (next_of_kind() == nullptr) return nullptr;
    }
    return next_of_kind();
}

// Yields one line per call until `take_` is used up or the changes run out. With skip 2 and take 2
// over five matching changes it gives the third, the fourth, then nothing.
std::optional<std::string> ListedChanges::next_listed_change() {
    if (take_ == 0) return std::nullopt;
    --take_;
    const compare::CompareChange* change = nullptr;
    if (skip_ != 0) {
        const std::uint64_t skip = skip_;
        // Cleared so that the skip happens once; later calls step through the matching changes one
        // at a time.
        skip_ = 0;
        change = nth_listed_change(skip);
    } else {
        change = next_of_kind();
    }
    if (change == nullptr) return std::nullopt;
    return format_change_line(*change);
}

// Nothing here fails outright: arguments that can't be parsed become null and the readers fall
// back to their defaults, and an unknown tool gets a text answer. The caller can thus always add a
// result for the call.
ToolOutcome dispatch_tool_call(const TurnContext& context, const RenderPagePicture& render_page_picture,
                               std::string_view name, std::string_view arguments, std::uint64_t& proposal_counter) {
    const json args = parse_tool_arguments(arguments);
    std::optional<ToolOutcome> outcome;
    if (const AiDocument* document = context.document()) {
        outcome = document_tool(*document, render_page_picture, name, args, proposal_counter);
    } else if (const ComparisonContext* comparison = context.comparison()) {
        outcome = comparison_tool(*comparison, name, args);
    }
    // Still empty when the name is unknown for this kind of context, or when the context holds
    // neither a document nor a comparison.
    if (outcome) return std::move(*outcome);
    return {fmt::format("Инструмента {} здесь нет.", name), fmt::format("Неизвестный инструмент {}", name), {}, {}};
}

}  // namespace velkora::ai
