// The save commands. Each works on the document that was active when it started, under that
// document's lock to its answer: save and save_as end in save_document; the password commands
// only mark the document for its next save.

#include "velkora-app/commands/saving.hpp"

#include <filesystem>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/security.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-documents/document_view.hpp"
#include "velkora-documents/saving.hpp"
#include "velkora-app/app_state.hpp"

namespace velkora::commands {
namespace {

constexpr std::string_view kProtectNote = "пароль будет поставлен при сохранении (AES-256)";
constexpr std::string_view kUnprotectNote = "пароль будет снят при сохранении";
constexpr std::string_view kUnrestrictNote = "пароль владельца и ограничения прав будут сняты при сохранении";
constexpr std::string_view kUnprotectRestrictedNote = "пароль и ограничения прав будут сняты при сохранении";

// The owner password a change of protection keeps. A given one must be the file's own when the
// file is encrypted, and the document then keeps it (so does a new password of an unrestricted
// file); a file without encryption takes it as its owner password. A restricted document's
// protection changes only with its owner password: the one it was opened with, or the given one.
// Error: `asked` without one, WrongOwnerPassword for another password.
std::expected<void, AppError> take_owner_password(OpenDocument& document, const std::optional<std::string>& given,
                                                  ErrorKind asked) {
    if (given) {
        if (document.security &&
            !pdf::is_owner_password(document.security->encrypt_dict, document.security->document_id, *given))
            return std::unexpected(AppError::of(ErrorKind::WrongOwnerPassword));
        document.owner_password = *given;
        return {};
    }
    if (!is_restricted(document) || document.owner_password) return {};
    return std::unexpected(AppError::of(asked));
}

}  // namespace

// "replace": true is the user's answer «Заменить» to a file changed by another program.
CommandResult save(const Arguments& args, CommandContext& ctx) {
    VELKORA_TRY(auto document, lock_active_document(ctx.state->documents));
    if (needs_save_as(*document)) return std::unexpected(AppError::of(ErrorKind::NotSavedAsPdf));
    const std::filesystem::path target = document->path;
    return save_document(ctx.shell, ctx.state->documents, document, target, args.optional_boolean("replace"));
}

CommandResult save_as(const Arguments& args, CommandContext& ctx) {
    VELKORA_TRY(auto document, lock_active_document(ctx.state->documents));
    return save_document(ctx.shell, ctx.state->documents, document, std::filesystem::path(args.string("path")),
                         args.optional_boolean("replace"));
}

CommandResult protect_document(const Arguments& args, CommandContext& ctx) {
    const std::string& password = args.string("password");
    if (password.empty()) return std::unexpected(AppError::of(ErrorKind::EmptyPassword));
    VELKORA_TRY(auto document, lock_active_document(ctx.state->documents));
    if (auto allowed = take_owner_password(*document, args.optional_string("ownerPassword"),
                                           ErrorKind::OwnerPasswordToChange);
        !allowed)
        return std::unexpected(std::move(allowed.error()));
    document->open_password = password;
    document->protection_changed = true;
    document->note = std::string(kProtectNote);
    log_line(*ctx.state->documents.log_sink, "пароль на открытие задан");
    return document_view(ctx.state->documents, *document);
}

// A restricted document gives up its protection only with its owner password; one without a
// password to open it then loses its restrictions and its owner password.
CommandResult unprotect_document(const Arguments& args, CommandContext& ctx) {
    VELKORA_TRY(auto document, lock_active_document(ctx.state->documents));
    OpenDocument& opened = *document;
    if (!opened.open_password) return document_view(ctx.state->documents, opened);
    if (auto allowed = take_owner_password(opened, args.optional_string("ownerPassword"),
                                           ErrorKind::OwnerPasswordToRemove);
        !allowed)
        return std::unexpected(std::move(allowed.error()));
    const bool lifts_restrictions = is_restricted(opened);
    opened.note = std::string(!lifts_restrictions             ? kUnprotectNote
                              : opened.open_password->empty() ? kUnrestrictNote
                                                              : kUnprotectRestrictedNote);
    opened.open_password.reset();
    opened.protection_changed = true;
    log_line(*ctx.state->documents.log_sink, "пароль на открытие снят");
    return document_view(ctx.state->documents, opened);
}

}  // namespace velkora::commands
