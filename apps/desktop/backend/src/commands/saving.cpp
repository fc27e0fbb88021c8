// The save commands. save and save_as end in save_document, which holds the documents lock to
// its answer; the password commands only mark the document for its next save.

#include "velkora/commands/saving.hpp"

#include <filesystem>

#include "velkora/app_state.hpp"
#include "velkora/documents/document_view.hpp"
#include "velkora/documents/saving.hpp"
#include "velkora/text.hpp"

namespace velkora::commands {
namespace {

// The answer of a plain save when the document's path has no PDF extension.
constexpr std::string_view kNotYetPdfText =
    "Документ ещё не сохранён в PDF: выберите «Сохранить как…»";
constexpr std::string_view kEmptyPasswordText = "Пароль не может быть пустым";
constexpr std::string_view kProtectNote = "пароль будет поставлен при сохранении (AES-256)";
constexpr std::string_view kUnprotectNote = "пароль будет снят при сохранении";

CommandResult view_or_error(AppState& state, const OpenDocument& document) {
    auto view = document_view(state, document);
    if (!view) return std::unexpected(std::move(view.error()));
    return std::move(*view);
}

// Takes the result by value so that either the error text or the view can be moved out of it.
CommandResult saved(std::expected<Json, std::string> view) {
    if (!view) return std::unexpected(std::move(view.error()));
    return std::move(*view);
}

}  // namespace

CommandResult save(const Arguments&, CommandContext& ctx) {
    // The target is copied out of the block so that the lock is released before save_document,
    // which takes the same lock itself. Calling it with the lock still held would make this thread
    // wait for itself.
    std::filesystem::path target;
    {
        auto docs = ctx.state->open_documents.lock();
        const OpenDocument* document = docs->active_document();
        if (document == nullptr) return std::unexpected(std::string(kNoDocumentText));
        // A document opened from another format has no PDF file to write over. It is refused here,
        // and the text sends the user to save_as, which takes a path.
        if (!has_pdf_extension(document->path)) return std::unexpected(std::string(kNotYetPdfText));
        target = document->path;
    }
    return saved(save_document(ctx.shell, *ctx.state, target));
}

CommandResult save_as(const Arguments& args, CommandContext& ctx) {
    return saved(save_document(ctx.shell, *ctx.state, std::filesystem::path(args.string("path"))));
}

CommandResult protect_document(const Arguments& args, CommandContext& ctx) {
    const std::string& password = args.string("password");
    // An empty password is refused before the lock is taken and before the document is touched, so
    // the old password and marks stay.
    if (password.empty()) return std::unexpected(std::string(kEmptyPasswordText));
    auto docs = ctx.state->open_documents.lock();
    OpenDocument* document = docs->active_document();
    if (document == nullptr) return std::unexpected(std::string(kNoDocumentText));
    document->open_password = password;
    // This mark makes is_document_modified true even when no PDF object changed, so the tab shows
    // unsaved work until the password is written.
    document->protection_changed = true;
    document->note = std::string(kProtectNote);
    // The log names the action only; the password itself is not written to it.
    log_line(*ctx.state->log_sink, "пароль на открытие задан");
    return view_or_error(*ctx.state, *document);
}

CommandResult unprotect_document(const Arguments&, CommandContext& ctx) {
    auto docs = ctx.state->open_documents.lock();
    OpenDocument* document = docs->active_document();
    if (document == nullptr) return std::unexpected(std::string(kNoDocumentText));
    // Without a password there is nothing to take off: the document is not marked as changed, its
    // note stays, and the view is answered all the same.
    if (document->open_password) {
        document->open_password.reset();
        document->protection_changed = true;
        document->note = std::string(kUnprotectNote);
        log_line(*ctx.state->log_sink, "пароль на открытие снят");
    }
    return view_or_error(*ctx.state, *document);
}

}  // namespace velkora::commands
