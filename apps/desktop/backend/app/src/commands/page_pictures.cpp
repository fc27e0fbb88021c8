// page_thumbnail, page_render and page_render_of: a small picture of a page, and the size and
// words of a page without a picture.

#include "velkora-expected/try.hpp"
#include "velkora-documents/page_renders.hpp"
#include "velkora-documents/words/layer/page_word_layer.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/commands/documents.hpp"

namespace velkora::commands {
namespace {

// Takes the result of locking, not a locked document, so that both render commands share one path
// for a failed lock. The parameter owns the lock until the return, which covers the words and the
// refusal text alike.
CommandResult render_record(DocumentServices& services, std::expected<DocumentLock, AppError> document,
                            std::uint64_t page) {
    if (!document) return std::unexpected(std::move(document.error()));
    VELKORA_TRY(auto render, page_words_for_render(services, **document, page));
    // A page that cannot be drawn does not fail the command: the refusal travels in the record
    // beside the words.
    render.render_error = page_drawing_refusal_text(**document, page);
    return page_render_json(render);
}

}  // namespace

// Answers a URL string, not picture data. No lock is taken here; the call gets the document
// services as a whole.
CommandResult page_thumbnail(const Arguments& args, CommandContext& ctx) {
    VELKORA_TRY(auto url, page_thumbnail_url(ctx.state->documents, args.integer("page")));
    return Json(std::move(url));
}

CommandResult page_render(const Arguments& args, CommandContext& ctx) {
    return render_record(ctx.state->documents, lock_active_document(ctx.state->documents), args.integer("page"));
}

CommandResult page_render_of(const Arguments& args, CommandContext& ctx) {
    return render_record(ctx.state->documents, lock_document(ctx.state->documents, args.integer("id")),
                         args.integer("page"));
}

}  // namespace velkora::commands
