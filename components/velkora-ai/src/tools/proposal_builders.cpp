/*
 * Turns the JSON lists the model sends into proposals of text edits or document actions, without
 * touching the document. Each builder takes a fresh id from the caller's counter and feeds the
 * elements one by one into a shared outcome, where they become items or, if they can't be carried
 * out, notes in `missing`. Redactions reuse the edit search to find their words and then rewrite
 * the hits as actions. Pages come in 1-based, are kept 0-based and turn 1-based again only in the
 * descriptions.
 */
#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "velkora-ai/proposals.hpp"
#include "velkora-ai/tool_arguments.hpp"

namespace velkora::ai {
namespace {

// Advances first, so a counter at 0 gives "p1" and then holds the last number used. Ids stay
// distinct as long as the caller keeps passing the same counter.
std::string next_proposal_id(std::uint64_t& counter) {
    ++counter;
    return fmt::format("p{}", counter);
}

// The item of the words [first, end) of a block.
ProposalItem edit_item(const AiBlock& block, std::uint64_t first, std::uint64_t end) {
    ProposalItem item;
    item.block = block.number;
    std::optional<std::uint64_t> page;
    for (std::uint64_t w = first; w < end; ++w) {
        const AiWord& word = block.words[w];
        // The item's page comes from the first word that has a reference; the block's own page is
        // only the fallback below.
        if (!page && !word.refs.empty()) page = word.refs.front().page;
        // One word may have several references, and all their ids are collected, in the order of
        // the words.
        for (const compare::WordRef& ref : word.refs) item.word_ids.push_back(ref.word_id);
        // `old` is rebuilt from the block's words with single spaces, so it shows the document's
        // text and may differ from the phrase the model typed.
        if (w > first) item.old.push_back(' ');
        item.old += word.text;
    }
    item.page = page ? page : block.page;
    return item;
}

// Two items are the same when they cover the same word ids on the same page. An item without ids
// can't be compared this way and is kept.
bool repeats_earlier_item(const std::vector<ProposalItem>& items, const ProposalItem& item) {
    if (item.word_ids.empty()) return false;
    return std::any_of(items.begin(), items.end(), [&](const ProposalItem& earlier) {
        return earlier.page == item.page && earlier.word_ids == item.word_ids;
    });
}

// One edit can give several items, as each occurrence found in the document gets its own with the
// same replacement and reason. An edit with an empty "old" is dropped without a note, since there
// is nothing to look for.
void add_edit(const AiDocument& document, const nlohmann::json& edit, ProposalOutcome& out) {
    const std::string old = read_trimmed_text_argument(edit, "old");
    if (old.empty()) return;
    const std::string new_text = read_trimmed_text_argument(edit, "new");
    const std::string reason = read_trimmed_text_argument(edit, "reason");
    std::vector<PhraseMatch> places;
    // The block number is a hint: a match there gives exactly one place, while a wrong number or a
    // phrase not in that block leads to the search of the whole document below.
    if (const auto block = read_u64_argument(edit, "block")) {
        if (const auto match = find_phrase_in_block(document, *block, old)) places.push_back(*match);
    }
    if (places.empty()) places = find_phrase_occurrences(document, old);
    if (places.empty()) {
        out.missing.push_back(fmt::format("«{}»", old));
        return;
    }
    for (const PhraseMatch& place : places) {
        ProposalItem item = edit_item(document.blocks[place.block], place.first, place.end);
        // The earlier item wins along with its replacement text, and the repeat leaves no note in
        // `missing`.
        if (repeats_earlier_item(out.items, item)) continue;
        item.new_text = new_text;
        item.reason = reason;
        out.items.push_back(std::move(item));
    }
}

// The 1-based pages of the element that exist in the document, as sorted unique 0-based pages.
std::vector<std::uint64_t> action_pages(const nlohmann::json& element, std::uint64_t page_count) {
    std::vector<std::uint64_t> pages;
    if (!element.is_object()) return pages;
    const auto it = element.find("pages");
    if (it == element.end() || !it->is_array()) return pages;
    for (const nlohmann::json& entry : *it) {
        // Wrapping the entry in an object applies the reading rules of read_u64_argument to it, so
        // 3 and "3" both count.
        const auto n = read_u64_argument(nlohmann::json{{"n", entry}}, "n");
        // For a document of 5 pages, [3, "1", 3, 9] leaves 2, 0, 2 here and 0, 2 after the sorting
        // below.
        if (n && *n >= 1 && *n <= page_count) pages.push_back(*n - 1);
    }
    // unique removes only neighbouring duplicates, so the sort has to come first. add_page_action
    // relies on both: it takes the front as the lowest page and the size as the number of distinct
    // pages.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

// The rotation angle reduced to 0..359: "degrees" as a signed 64-bit integer, 90 otherwise.
std::int64_t rotation_angle(const nlohmann::json& element) {
    std::int64_t degrees = 90;
    if (element.is_object()) {
        const auto it = element.find("degrees");
        if (it != element.end() && it->is_number_integer()) {
            // Non-negative numbers may be stored as unsigned. One that doesn't fit the signed type
            // is not converted and leaves the default of 90, as does a fraction or a string.
            if (!it->is_number_unsigned()) degrees = it->get<std::int64_t>();
            else if (it->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
                degrees = it->get<std::int64_t>();
            }
        }
    }
    // The C++ remainder keeps the sign, so 360 is added and the result reduced again: -90 gives
    // -90, 270, 270, and 450 gives 90, 450, 90.
    return ((degrees % 360) + 360) % 360;
}

// What add_action reads once for all kinds. `pages` is sorted, without duplicates and within the
// document.
struct ActionRequest {
    std::string kind;
    std::string reason;
    std::vector<std::uint64_t> pages;
    std::optional<std::uint64_t> to;  // 0-based, valid
};

// The description shown to the user goes into `old`, the field that holds the found text in an
// edit. The angle is left unset here and filled in by the rotation branch.
ProposalItem action_item(const ActionRequest& request, std::string description, std::optional<std::uint64_t> page) {
    ProposalItem item;
    item.page = page;
    item.old = std::move(description);
    item.reason = request.reason;
    item.action = Action{request.kind, request.pages, request.to, std::nullopt};
    return item;
}

void add_redaction(const AiDocument& document, const nlohmann::json& element, const ActionRequest& request,
                   ProposalOutcome& out) {
    const std::string text = read_trimmed_text_argument(element, "text");
    if (text.empty()) {
        out.missing.push_back("затирание без текста");
        return;
    }
    nlohmann::json edit = {{"old", text}, {"new", ""}};
    // The block is passed on unread, so it works as the same optional hint as in an edit.
    if (element.is_object() && element.contains("block")) edit["block"] = element["block"];
    // The search needs a counter of its own: using the caller's would spend a proposal id on an
    // inner lookup.
    std::uint64_t own_counter = 0;
    const ProposalOutcome found = build_edit_proposal(document, std::span(&edit, 1), own_counter);
    // The inner outcome's own `missing` is discarded and replaced by a note worded for redaction.
    if (found.items.empty()) {
        out.missing.push_back(fmt::format("«{}» не найдено", text));
        return;
    }
    for (const ProposalItem& hit : found.items) {
        ProposalItem item;
        item.block = hit.block;
        item.page = hit.page;
        item.word_ids = hit.word_ids;
        item.old = fmt::format("Затереть «{}»", hit.old);
        item.reason = request.reason;
        // The action's pages come from the hit, not from the request, and stay empty when the hit
        // has no known page.
        item.action = Action{"redact", hit.page ? std::vector<std::uint64_t>{*hit.page} : std::vector<std::uint64_t>{},
                             std::nullopt, std::nullopt};
        out.items.push_back(std::move(item));
    }
}

void add_page_action(const ActionRequest& request, const AiDocument& document, ProposalOutcome& out,
                     const nlohmann::json& element) {
    const std::string& kind = request.kind;
    // Also the result when "pages" is absent or all its numbers lie outside the document.
    if (request.pages.empty()) {
        out.missing.push_back(fmt::format("{}: нет таких страниц", kind));
        return;
    }
    const std::string pages = page_list_text(request.pages);
    const std::uint64_t first = request.pages.front();
    if (kind == "delete_pages") {
        // The pages are distinct and in range, so their number reaches the page count only when
        // every page is listed.
        if (request.pages.size() >= document.page_count) {
            out.missing.push_back("удалить все страницы нельзя");
            return;
        }
        out.items.push_back(action_item(request, fmt::format("Удалить {}", pages), first));
    } else if (kind == "move_pages") {
        // A target that was missing or out of range reads as "to the end". Otherwise the 0-based 2
        // is shown as "перед стр. 3".
        const std::string target = request.to ? fmt::format("перед стр. {}", *request.to + 1) : "в конец";
        out.items.push_back(action_item(request, fmt::format("Переставить {} {}", pages, target), first));
    } else if (kind == "rotate_pages") {
        const std::int64_t angle = rotation_angle(element);
        // The angle is already within 0..359, so only 90, 180 and 270 pass; a full turn such as
        // 360 has become 0 and is turned down.
        if (angle == 0 || angle % 90 != 0) {
            out.missing.push_back(fmt::format("поворот на {}°", angle));
            return;
        }
        ProposalItem item = action_item(request, fmt::format("Повернуть {} на {}° по часовой", pages, angle), first);
        item.action->degrees = angle;
        out.items.push_back(std::move(item));
    } else {
        // Only "extract_pages" gets here, as add_action admits four kinds to this function and
        // three are handled above. A new kind added there needs its own branch here.
        out.items.push_back(action_item(request, fmt::format("Извлечь {} в новый файл", pages), first));
    }
}

void add_action(const AiDocument& document, const nlohmann::json& element, ProposalOutcome& out) {
    ActionRequest request;
    request.kind = read_trimmed_text_argument(element, "kind");
    request.reason = read_trimmed_text_argument(element, "reason");
    request.pages = action_pages(element, document.page_count);
    // A target outside the document is treated like a missing one, without a note; each kind then
    // gives the missing target its own meaning.
    if (const auto to = read_u64_argument(element, "to"); to && *to >= 1 && *to <= document.page_count) {
        request.to = *to - 1;
    }
    const std::string& kind = request.kind;
    if (kind == "delete_pages" || kind == "move_pages" || kind == "rotate_pages" || kind == "extract_pages") {
        add_page_action(request, document, out, element);
    } else if (kind == "insert_blank_page") {
        // Here `to` is the page after which the blank one goes, and no target means the beginning,
        // whereas in a move it is the page before which the others go and no target means the end.
        std::string description = request.to ? fmt::format("Вставить пустую страницу после стр. {}", *request.to + 1)
                                             : std::string("Вставить пустую страницу в начало");
        out.items.push_back(action_item(request, std::move(description), request.to));
    } else if (kind == "redact") {
        add_redaction(document, element, request, out);
    } else if (kind == "print") {
        out.items.push_back(action_item(request, "Открыть печать", std::nullopt));
    } else if (kind == "scan") {
        out.items.push_back(action_item(request, "Открыть сканирование", std::nullopt));
    } else if (kind == "protect") {
        out.items.push_back(action_item(request, "Поставить пароль на открытие (введёте вы)", std::nullopt));
    } else {
        out.missing.push_back(fmt::format("неизвестное действие «{}»", kind));
    }
}

}  // namespace

// The id is spent even if no edit finds its place. All edits write to the same outcome, so a
// repeat is noticed across different edits too.
ProposalOutcome build_edit_proposal(const AiDocument& document, std::span<const nlohmann::json> edits,
                                    std::uint64_t& proposal_counter) {
    ProposalOutcome out;
    out.id = next_proposal_id(proposal_counter);
    for (const nlohmann::json& edit : edits) add_edit(document, edit, out);
    return out;
}

ProposalOutcome build_action_proposal(const AiDocument& document, std::span<const nlohmann::json> actions,
                                      std::uint64_t& proposal_counter) {
    ProposalOutcome out;
    out.id = next_proposal_id(proposal_counter);
    for (const nlohmann::json& element : actions) add_action(document, element, out);
    return out;
}

// Takes 0-based pages and lists each one, without folding runs: 0, 1, 2 gives "стр. 1, 2, 3".
std::string page_list_text(std::span<const std::uint64_t> pages) {
    std::string out = "стр. ";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("{}", pages[i] + 1);
    }
    return out;
}

}  // namespace velkora::ai
