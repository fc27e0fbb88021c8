/*
 * Answers page sizes, page words and search results for an open document as JSON. Sizes and words
 * come in two forms: one for the active tab, one for a document id that may also belong to a
 * hidden document, so a comparison can read a source whose tab is closed. Each command takes the
 * documents lock first and keeps it until the answer is built, because the looked-up pointer leads
 * into the guarded list. Both forms share a helper that takes this pointer, null included, with
 * the text to answer when it is null.
 */
#include "velkora/commands/page_text.hpp"

#include "velkora/app_state.hpp"
#include "velkora/documents/page_sizes.hpp"
#include "velkora/search/document_search.hpp"
#include "velkora/words/page_word_layer.hpp"

namespace velkora::commands {
namespace {

CommandResult sizes_of(const OpenDocument* document, std::string_view missing) {
    if (document == nullptr) return std::unexpected(std::string(missing));
    auto sizes = page_sizes_pt(*document);
    if (!sizes) return std::unexpected(std::move(sizes.error()));
    return page_sizes_json(*sizes);
}

// The page's words; the word layer's own error text is not answered.
CommandResult words_of(const AppState& state, const OpenDocument* document, std::string_view missing,
                       std::uint64_t page) {
    // The null check has to come first, since the page check already reads the document. The page
    // counts from 0.
    if (document == nullptr) return std::unexpected(std::string(missing));
    if (page >= document->page_count()) return std::unexpected(no_such_page_text(page));
    return page_words_json(page_word_layer(state, *document, page).words);
}

}  // namespace

CommandResult page_sizes(const Arguments&, CommandContext& ctx) {
    auto docs = ctx.state->open_documents.lock();
    return sizes_of(docs->active_document(), kNoDocumentText);
}

CommandResult page_sizes_of(const Arguments& args, CommandContext& ctx) {
    auto docs = ctx.state->open_documents.lock();
    return sizes_of(docs->find_any(args.integer("id")), kDocumentClosedText);
}

CommandResult page_text(const Arguments& args, CommandContext& ctx) {
    auto docs = ctx.state->open_documents.lock();
    return words_of(*ctx.state, docs->active_document(), kNoDocumentText, args.integer("page"));
}

CommandResult page_text_of(const Arguments& args, CommandContext& ctx) {
    auto docs = ctx.state->open_documents.lock();
    return words_of(*ctx.state, docs->find_any(args.integer("id")), kDocumentClosedText,
                    args.integer("page"));
}

// Searches the active tab only; there is no form by id.
CommandResult search(const Arguments& args, CommandContext& ctx) {
    auto docs = ctx.state->open_documents.lock();
    const OpenDocument* document = docs->active_document();
    if (document == nullptr) return std::unexpected(std::string(kNoDocumentText));
    return search_result_json(search_document(*ctx.state, *document, args.string("query")));
}

}  // namespace velkora::commands
