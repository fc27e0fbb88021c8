// The commands of the document tabs. The list commands hold the documents lock only for their
// work on the list; the others resolve their document once and work under its own lock, built
// view included. open_document reads and parses its file before it takes any lock; the launch
// file's first open is answered by the open the window started (velkora-app/launch_open.hpp).

#include "velkora-app/commands/documents.hpp"

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-app-base/memory.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-documents/document_view.hpp"
#include "velkora-documents/opening.hpp"
#include "velkora-app/app_state.hpp"

namespace velkora::commands {
namespace {

Json tab_json(const DocumentSummary& document, bool active) {
    Json tab = Json::object();
    tab["id"] = document.id;
    tab["fileName"] = file_name_text(document.path);
    tab["path"] = path_text(document.path);
    tab["modified"] = document.modified;
    tab["active"] = active;
    return tab;
}

// Whether a comparison still reads the document; marks its sides closed. Takes the comparisons
// lock and each comparison's own lock; called with the documents lock held.
bool kept_by_comparisons(WorkServices& work, std::uint64_t id) {
    bool kept = false;
    auto comparisons = work.comparisons.lock();
    for (const auto& [compare_id, session] : *comparisons) kept = release_closed_document(*session, id) || kept;
    return kept;
}

// The active index after the tab at `removed` left a list that now has `count` tabs.
std::size_t active_after_close(std::size_t active, std::size_t removed, std::size_t count) {
    if (active >= removed && active > 0) --active;
    if (active >= count) active = count == 0 ? 0 : count - 1;
    return active;
}

// What close_document did to the list: the closed session, whether a comparison keeps it, the
// tabs left and the session now active.
struct TabRemoval {
    SharedSession closed;
    bool kept = false;
    std::size_t left = 0;
    SharedSession active;
};

std::optional<TabRemoval> remove_tab(Shell& shell, WorkServices& work, std::uint64_t id) {
    auto docs = work.documents.open_documents.lock();
    const auto index = docs->tab_index(id);
    if (!index) return std::nullopt;
    TabRemoval removal;
    removal.closed = docs->documents[*index];
    docs->documents.erase(docs->documents.begin() + static_cast<std::ptrdiff_t>(*index));
    removal.left = docs->documents.size();
    removal.kept = kept_by_comparisons(work, id);
    if (removal.kept) docs->hidden.push_back(removal.closed);
    docs->active = active_after_close(docs->active, *index, removal.left);
    removal.active = docs->active_session();
    update_window_title(shell, *docs);
    return removal;
}

}  // namespace

CommandResult open_document(const Arguments& args, CommandContext& ctx) {
    const std::string& path = args.string("path");
    const std::optional<std::string> password = args.optional_string("password");
    if (auto opened = ctx.state->launch_open.take(ctx.state->documents, path, password)) {
        return std::move(*opened);
    }
    VELKORA_TRY(auto view, open_document_file(ctx.shell, ctx.state->documents, path, password));
    return view;
}

CommandResult document_tabs(const Arguments&, CommandContext& ctx) {
    const TabSummaries summaries = tab_summaries(ctx.state->documents);
    Json tabs = Json::array();
    for (std::size_t i = 0; i < summaries.tabs.size(); ++i)
        tabs.push_back(tab_json(summaries.tabs[i], i == summaries.active));
    return tabs;
}

CommandResult activate_document(const Arguments& args, CommandContext& ctx) {
    SharedSession session;
    {
        auto docs = ctx.state->documents.open_documents.lock();
        const auto index = docs->tab_index(args.integer("id"));
        if (!index) return std::unexpected(AppError::of(ErrorKind::NoSuchTab));
        docs->active = *index;
        session = docs->documents[*index];
        update_window_title(ctx.shell, *docs);
    }
    VELKORA_TRY(auto document, lock_session(std::move(session), ErrorKind::NoSuchTab));
    return document_view(ctx.state->documents, *document);
}

CommandResult go_to_page(const Arguments& args, CommandContext& ctx) {
    VELKORA_TRY(auto document, lock_active_document(ctx.state->documents));
    const std::uint64_t page = args.integer("page");
    if (page >= document->page_count()) return std::unexpected(no_such_page(page));
    document->current_page = page;
    document->note.reset();
    return document_view(ctx.state->documents, *document);
}

// Runs on the window thread: checks against the summary and leaves the page for the document's
// next lock, so that it never waits for work on the document.
CommandResult set_page(const Arguments& args, CommandContext& ctx) {
    SharedSession session = ctx.state->documents.open_documents.lock()->active_session();
    if (!session) return std::unexpected(AppError::of(ErrorKind::NoDocument));
    const std::uint64_t page = args.integer("page");
    if (page >= session->summary().page_count) return std::unexpected(no_such_page(page));
    session->request_page(page);
    return Json(nullptr);
}

CommandResult refresh(const Arguments&, CommandContext& ctx) {
    VELKORA_TRY(auto document, lock_active_document(ctx.state->documents));
    return document_view(ctx.state->documents, *document);
}

CommandResult close_document(const Arguments& args, CommandContext& ctx) {
    AppState& state = *ctx.state;
    auto removal = remove_tab(ctx.shell, state.work, args.integer("id"));
    if (!removal) return std::unexpected(AppError::of(ErrorKind::NoSuchTab));
    const std::string name = file_name_text(removal->closed->summary().path);
    if (removal->kept) {
        log_line(*state.documents.log_sink,
                 fmt::format("закрыт «{}» (скрыт: источник сравнения), вкладок осталось {}", name, removal->left));
    } else {
        // Nothing changes the document afterwards; what it held goes back to the system.
        close_session(removal->closed);
        removal->closed.reset();
        give_back_memory();
        log_line(*state.documents.log_sink, fmt::format("закрыт «{}», вкладок осталось {}", name, removal->left));
    }
    if (!removal->active) return Json(nullptr);
    VELKORA_TRY(auto active, lock_session(std::move(removal->active), ErrorKind::NoDocument));
    return document_view(state.documents, *active);
}

}  // namespace velkora::commands
