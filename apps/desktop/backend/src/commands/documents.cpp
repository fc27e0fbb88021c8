// The commands of the document tabs. Each holds the documents lock for its whole work on the
// list, the answered view included; open_document reads and parses its file before it takes it.

#include "velkora/commands/documents.hpp"

#include <fmt/format.h>

#include "velkora/app_state.hpp"
#include "velkora/documents/document_view.hpp"
#include "velkora/documents/opening.hpp"
#include "velkora/text.hpp"

namespace velkora::commands {
namespace {

// Hands a failed view on as the command's error text, otherwise moves the view out. `document`
// refers into the list, so the documents lock must still be held here, as it is in every caller.
CommandResult view_result(AppState& state, const OpenDocument& document) {
    auto view = document_view(state, document);
    if (!view) return std::unexpected(std::move(view.error()));
    return std::move(*view);
}

// The modified mark is worked out anew for each call, so it follows edits and password changes
// without a stored flag.
Json tab_json(const OpenDocument& document, bool active) {
    Json tab = Json::object();
    tab["id"] = document.id;
    tab["fileName"] = file_name_text(document.path);
    tab["path"] = path_text(document.path);
    tab["modified"] = is_document_modified(document);
    tab["active"] = active;
    return tab;
}

// Whether a comparison still reads the document; marks its sides closed. Takes the comparisons
// lock and each comparison's own lock; called with the documents lock held.
bool kept_by_comparisons(AppState& state, std::uint64_t id) {
    bool kept = false;
    // The order of locks is documents, then comparisons, then each session's own. Code that took
    // them the other way round could deadlock with a closing tab.
    auto comparisons = state.comparisons.lock();
    // The release call stands left of `||` so that it runs for every session. With `kept` first,
    // the short circuit would skip the sessions after the first match and leave their sides
    // unmarked.
    for (const auto& [compare_id, session] : *comparisons)
        kept = release_closed_document(*session, id) || kept;
    return kept;
}

// The active index after the tab at `removed` left a list that now has `count` tabs.
std::size_t active_after_close(std::size_t active, std::size_t removed, std::size_t count) {
    // Keeps the same tab active when one before it goes: with tabs A, B, C, active 2 and removed
    // 0, the result is 1, still C. Closing the active tab itself moves to its left neighbour, 2 to
    // 1, while closing an active first tab keeps 0, which is now the old second tab.
    if (active >= removed && active > 0) --active;
    // An index that was valid before the removal is already in range here unless the list is now
    // empty. This bounds one that lay past the end and gives 0 for an empty list.
    if (active >= count) active = count == 0 ? 0 : count - 1;
    return active;
}

}  // namespace

CommandResult open_document(const Arguments& args, CommandContext& ctx) {
    auto view = open_document_file(ctx.shell, *ctx.state, args.string("path"),
                                   args.optional_string("password"));
    if (!view) return std::unexpected(std::move(view.error()));
    return std::move(*view);
}

// An empty list answers an empty array, not an error. If the active index is out of range, no tab
// is marked active.
CommandResult document_tabs(const Arguments&, CommandContext& ctx) {
    Json tabs = Json::array();
    auto docs = ctx.state->open_documents.lock();
    for (std::size_t i = 0; i < docs->documents.size(); ++i)
        tabs.push_back(tab_json(docs->documents[i], i == docs->active));
    return tabs;
}

CommandResult activate_document(const Arguments& args, CommandContext& ctx) {
    auto docs = ctx.state->open_documents.lock();
    const std::uint64_t id = args.integer("id");
    for (std::size_t i = 0; i < docs->documents.size(); ++i) {
        if (docs->documents[i].id != id) continue;
        // The index changes before the title update, which receives the list and must find the new
        // tab in it. A view that fails afterwards does not undo the switch.
        docs->active = i;
        update_window_title(ctx.shell, *docs);
        return view_result(*ctx.state, docs->documents[i]);
    }
    return std::unexpected(std::string(kNoSuchTabText));
}

namespace {

// The active document with `page` made current, or the failure text.
std::expected<OpenDocument*, std::string> turn_to_page(OpenDocuments& docs, std::uint64_t page) {
    // The pointer handed back leads into the list, so it is good only while the caller holds the
    // documents lock and adds or removes no tab.
    OpenDocument* document = docs.active_document();
    if (document == nullptr) return std::unexpected(std::string(kNoDocumentText));
    // Pages count from 0: a document of 3 pages accepts 0 to 2. The check comes before the
    // assignment, so a refused page leaves the current one as it was.
    if (page >= document->page_count()) return std::unexpected(no_such_page_text(page));
    document->current_page = page;
    return document;
}

}  // namespace

// Unlike set_page, this drops the document's note before it builds the view, and answers the whole
// view.
CommandResult go_to_page(const Arguments& args, CommandContext& ctx) {
    auto docs = ctx.state->open_documents.lock();
    auto document = turn_to_page(*docs, args.integer("page"));
    if (!document) return std::unexpected(std::move(document.error()));
    (*document)->note.reset();
    return view_result(*ctx.state, **document);
}

// Records the current page and nothing more: the note stays and no view is built, so the answer is
// null.
CommandResult set_page(const Arguments& args, CommandContext& ctx) {
    auto docs = ctx.state->open_documents.lock();
    auto document = turn_to_page(*docs, args.integer("page"));
    if (!document) return std::unexpected(std::move(document.error()));
    return Json(nullptr);
}

// Builds the active document's view again without changing the document, its note included.
CommandResult refresh(const Arguments&, CommandContext& ctx) {
    auto docs = ctx.state->open_documents.lock();
    const OpenDocument* document = docs->active_document();
    if (document == nullptr) return std::unexpected(std::string(kNoDocumentText));
    return view_result(*ctx.state, *document);
}

CommandResult close_document(const Arguments& args, CommandContext& ctx) {
    AppState& state = *ctx.state;
    auto docs = state.open_documents.lock();
    const std::uint64_t id = args.integer("id");
    auto it = std::find_if(docs->documents.begin(), docs->documents.end(),
                           [id](const OpenDocument& d) { return d.id == id; });
    if (it == docs->documents.end()) return std::unexpected(std::string(kNoSuchTabText));
    // The position is taken while `it` is valid; the erase below invalidates it, and
    // active_after_close needs the old index.
    const std::size_t removed = static_cast<std::size_t>(it - docs->documents.begin());
    // The document is moved out before the erase because it outlives its tab: its path is still
    // needed for the log, and it either goes to the hidden list or has its workers stopped.
    OpenDocument document = std::move(*it);
    docs->documents.erase(it);
    const std::size_t left = docs->documents.size();
    const std::string name = file_name_text(document.path);

    if (kept_by_comparisons(state, id)) {
        log_line(*state.log_sink,
                 fmt::format("закрыт «{}» (скрыт: источник сравнения), вкладок осталось {}", name, left));
        // In the hidden list the document has no tab, but find_any still reaches it by id, so a
        // comparison can go on reading its pages.
        docs->hidden.push_back(std::move(document));
    } else {
        // Running recognition and enhancement of this document stop at their next check.
        document.recognition->lock()->generation = 0;
        document.enhancement->lock()->generation = 0;
        log_line(*state.log_sink, fmt::format("закрыт «{}», вкладок осталось {}", name, left));
    }

    // Runs after the erase, with the count of the tabs that are left; the title update and the
    // view below both rely on the corrected index.
    docs->active = active_after_close(docs->active, removed, left);
    update_window_title(ctx.shell, *docs);
    // With no tab left the active index is 0 and would point into an empty list, so the answer is
    // null instead of a view.
    if (left == 0) return Json(nullptr);
    return view_result(state, docs->documents[docs->active]);
}

}  // namespace velkora::commands
