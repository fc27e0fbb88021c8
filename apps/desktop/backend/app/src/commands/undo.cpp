// The undo command: the newest step of the active document taken back, under its lock.

#include "velkora-documents/edits/undo.hpp"

#include "velkora-expected/try.hpp"
#include "velkora-documents/document_view.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/commands/page_commands.hpp"

namespace velkora::commands {

CommandResult undo(const Arguments&, CommandContext& ctx) {
    VELKORA_TRY(auto document, lock_active_document(ctx.state->documents));
    VELKORA_TRY_VOID(undo_newest_step(ctx.shell, ctx.state->documents, *document));
    return document_view(ctx.state->documents, *document);
}

}  // namespace velkora::commands
