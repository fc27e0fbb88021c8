/*
 * Answers page sizes, page words and search results as command values. Sizes and words each come
 * in two forms, for the active document and for one named by id; the two differ only in how they
 * lock, and hand the lock result to a shared helper that reports a failed lock. Search works on
 * the active document alone. In each command the lock is held until the answer has been built.
 */
#include "velkora-app/commands/page_text.hpp"

#include "velkora-expected/try.hpp"
#include "velkora-documents/page_sizes.hpp"
#include "velkora-documents/search/document_search.hpp"
#include "velkora-documents/words/layer/page_word_layer.hpp"
#include "velkora-app/app_state.hpp"

namespace velkora::commands {
namespace {

CommandResult sizes_of(std::expected<DocumentLock, AppError> document) {
    if (!document) return std::unexpected(std::move(document.error()));
    VELKORA_TRY(auto sizes, page_sizes_pt(**document));
    return page_sizes_json(sizes);
}

// The page's words; the word layer's own error text is not answered.
CommandResult words_of(const DocumentServices& services, std::expected<DocumentLock, AppError> document,
                       std::uint64_t page) {
    if (!document) return std::unexpected(std::move(document.error()));
    // Checked before the word layer is asked, because that layer's error is not passed on and a
    // bad index has to be refused here. With 3 pages, 2 is the last index accepted.
    if (page >= (*document)->page_count()) return std::unexpected(no_such_page(page));
    return page_words_json(page_word_layer(services, **document, page).words);
}

}  // namespace

CommandResult page_sizes(const Arguments&, CommandContext& ctx) {
    return sizes_of(lock_active_document(ctx.state->documents));
}

CommandResult page_sizes_of(const Arguments& args, CommandContext& ctx) {
    return sizes_of(lock_document(ctx.state->documents, args.integer("id")));
}

CommandResult page_text(const Arguments& args, CommandContext& ctx) {
    return words_of(ctx.state->documents, lock_active_document(ctx.state->documents), args.integer("page"));
}

CommandResult page_text_of(const Arguments& args, CommandContext& ctx) {
    return words_of(ctx.state->documents, lock_document(ctx.state->documents, args.integer("id")),
                    args.integer("page"));
}

CommandResult search(const Arguments& args, CommandContext& ctx) {
    VELKORA_TRY(auto document, lock_active_document(ctx.state->documents));
    // The search result arrives as finished text and goes out through written, without a Json
    // value being built. The text is made while the document is still locked.
    return CommandValue::written(
        search_result_text(search_document(ctx.state->documents, *document, args.string("query"))));
}

}  // namespace velkora::commands
