// export_markdown holds its document's lock from its first step to the written file; the export
// itself takes the recognition lock only for short spans.

#include "velkora-app/commands/export.hpp"

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-documents/markdown/markdown_export.hpp"
#include "velkora-app/app_state.hpp"

namespace velkora::commands {

CommandResult export_markdown(const Arguments& args, CommandContext& ctx) {
    const std::string& path = args.string("path");
    VELKORA_TRY(auto locked, lock_active_document(ctx.state->documents));
    const OpenDocument& document = *locked;
    auto bytes = locked.current_bytes();
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    const MarkdownExportInput input{bytes->bytes,
                                    document.pdf->pages,
                                    document.scan_pages,
                                    *document.recognition,
                                    document.recognition_generation,
                                    document.pdf.get()};
    VELKORA_TRY(auto unread, write_markdown_export(input, path, *ctx.state->documents.log_sink));
    if (unread == 0) return Json(path);
    return Json(fmt::format("{} (не прочитано страниц: {})", path, unread));
}

}  // namespace velkora::commands
