// export_markdown holds the documents lock from its first step to the written file; the export
// itself takes the recognition lock only for short spans.

#include "velkora/commands/export.hpp"

#include "velkora/app_state.hpp"
#include "velkora/markdown/markdown_export.hpp"

namespace velkora::commands {

CommandResult export_markdown(const Arguments& args, CommandContext& ctx) {
    const std::string& path = args.string("path");
    auto docs = ctx.state->open_documents.lock();
    const OpenDocument* document = docs->active_document();
    if (document == nullptr) return std::unexpected(std::string(kNoDocumentText));
    auto bytes = document_bytes(*document);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    const MarkdownExportInput input{*bytes, document->pdf->pages, document->scan_pages, *document->recognition,
                                    document->recognition_generation};
    if (auto written = write_markdown_export(input, path, *ctx.state->log_sink); !written)
        return std::unexpected(std::move(written.error()));
    return Json(path);
}

}  // namespace velkora::commands
