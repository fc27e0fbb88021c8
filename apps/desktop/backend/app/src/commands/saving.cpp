// The save commands. Each works on the document that was active when it started, under that
// document's lock to its answer: save and save_as end in save_document; the password commands
// only mark the document for its next save.

#include "velkora/commands/saving.hpp"

#include <filesystem>

#include "velkora/app_state.hpp"
#include "velkora/documents/document_view.hpp"
#include "velkora/documents/saving.hpp"
#include "velkora/text.hpp"

namespace velkora::commands {
namespace {

constexpr std::string_view kProtectNote = "пароль будет поставлен при сохранении (AES-256)";
constexpr std::string_view kUnprotectNote = "пароль будет снят при сохранении";

}  // namespace

CommandResult save(const Arguments&, CommandContext& ctx) {
    auto document = lock_active_document(*ctx.state);
    if (!document) return std::unexpected(std::move(document.error()));
    if (needs_save_as(**document)) return std::unexpected(AppError::of(ErrorKind::NotSavedAsPdf));
    const std::filesystem::path target = (*document)->path;
    return save_document(ctx.shell, *ctx.state, *document, target);
}

CommandResult save_as(const Arguments& args, CommandContext& ctx) {
    auto document = lock_active_document(*ctx.state);
    if (!document) return std::unexpected(std::move(document.error()));
    return save_document(ctx.shell, *ctx.state, *document, std::filesystem::path(args.string("path")));
}

CommandResult protect_document(const Arguments& args, CommandContext& ctx) {
    const std::string& password = args.string("password");
    if (password.empty()) return std::unexpected(AppError::of(ErrorKind::EmptyPassword));
    auto document = lock_active_document(*ctx.state);
    if (!document) return std::unexpected(std::move(document.error()));
    (*document)->open_password = password;
    (*document)->protection_changed = true;
    (*document)->note = std::string(kProtectNote);
    log_line(*ctx.state->log_sink, "пароль на открытие задан");
    return document_view(*ctx.state, **document);
}

CommandResult unprotect_document(const Arguments&, CommandContext& ctx) {
    auto document = lock_active_document(*ctx.state);
    if (!document) return std::unexpected(std::move(document.error()));
    if ((*document)->open_password) {
        (*document)->open_password.reset();
        (*document)->protection_changed = true;
        (*document)->note = std::string(kUnprotectNote);
        log_line(*ctx.state->log_sink, "пароль на открытие снят");
    }
    return document_view(*ctx.state, **document);
}

}  // namespace velkora::commands
