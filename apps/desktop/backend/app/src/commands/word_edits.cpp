// The word commands. Each resolves the active document once and works under its lock to its
// answer. Word ids are read from one page's word layer; the optional `page` names that page and
// becomes the current one under the same lock, so that a scroll that moved the current page
// between the page's words and the command cannot point the ids at another page.

#include "velkora-app/commands/word_edits.hpp"

#include "velkora-expected/try.hpp"
#include "velkora-documents/words/edit/word_deletion.hpp"
#include "velkora-documents/words/edit/word_replacement.hpp"
#include "velkora-documents/words/scan/page_picture.hpp"
#include "velkora-app/app_state.hpp"

namespace velkora::commands {
namespace {

std::expected<void, AppError> select_page(OpenDocument& document, std::optional<std::uint64_t> page) {
    if (!page) return {};
    if (*page >= document.page_count()) return std::unexpected(no_such_page(*page));
    document.current_page = *page;
    return {};
}

}  // namespace

CommandResult replace_word(const Arguments& args, CommandContext& ctx) {
    // A word too long is refused before the document is locked.
    VELKORA_TRY_VOID(check_word_length(args.string("text")));
    VELKORA_TRY(auto document, lock_active_document(ctx.state->documents));
    VELKORA_TRY_VOID(select_page(*document, args.optional_integer("page")));
    return replace_word_in_document(ctx.state->documents, *document, args.integer("wordId"), args.string("text"),
                                    args.optional_string("face"), args.style("style").value_or(TextStyle{}));
}

CommandResult delete_words(const Arguments& args, CommandContext& ctx) {
    VELKORA_TRY(auto document, lock_active_document(ctx.state->documents));
    VELKORA_TRY_VOID(select_page(*document, args.optional_integer("page")));
    return delete_words_in_document(ctx.state->documents, *document, args.integers("wordIds"));
}

CommandResult font_catalog(const Arguments&, CommandContext& ctx) { return words::font_catalog(ctx.state->documents); }

}  // namespace velkora::commands
