// The commands of new files from pages and of pages from files. Extraction and splitting work on
// the active document under its lock, file writes included; merging and inserting read their
// files first, merging takes the documents lock only to add its tab.

#include "velkora-app/commands/page_files.hpp"

#include <fmt/format.h>

#include "velkora-app-base/files.hpp"
#include "velkora-documents/pages/page_files.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/commands/document_arguments.hpp"

namespace velkora::commands {
namespace {

// Decodes the elements in order and gives up at the first bad one, so the caller gets either the
// whole list or an error naming the "sources" argument and the command. An empty array passes as
// an empty list; nothing here refuses it.
std::expected<std::vector<SourceDto>, AppError> merge_sources(const Arguments& args, CommandContext& ctx) {
    std::vector<SourceDto> sources;
    for (const Json& element : args.json("sources")) {
        auto source = deserialize_source_dto(element);
        if (!source) return std::unexpected<AppError>(invalid_argument("sources", ctx.name, source.error().text));
        sources.push_back(std::move(*source));
    }
    return sources;
}

}  // namespace

// The whole list is decoded before merge_documents is called, so a malformed last element stops
// the command before any merging starts.
CommandResult merge_files(const Arguments& args, CommandContext& ctx) {
    auto sources = merge_sources(args, ctx);
    if (!sources) return std::unexpected<AppError>(std::move(sources.error()));
    return merge_documents(ctx.shell, ctx.state->documents, *sources, args.string("name"));
}

// The rule is read before the lock is taken, so a malformed rule is reported even when no document
// can be locked. The lock then lives to the end of the function and keeps the pages from changing
// while the parts are written.
CommandResult split_document(const Arguments& args, CommandContext& ctx) {
    auto rule = read_split_rule(args.json("rule"));
    if (!rule) return std::unexpected<AppError>(invalid_argument("rule", ctx.name, rule.error().text));
    auto document = lock_active_document(ctx.state->documents);
    if (!document) return std::unexpected<AppError>(std::move(document.error()));
    auto written = split_document_by_rule(ctx.state->documents, **document, *rule,
                                          std::filesystem::path(args.string("dir")), args.string("base"));
    if (!written) return std::unexpected<AppError>(std::move(written.error()));
    return Json(*written);
}

CommandResult extract_pages(const Arguments& args, CommandContext& ctx) {
    auto document = lock_active_document(ctx.state->documents);
    if (!document) return std::unexpected<AppError>(std::move(document.error()));
    // Pages past the end are dropped; order and repeats stay.
    std::vector<std::uint64_t> pages;
    // Indexes count from 0: with 3 pages, a request for 2, 0, 7, 2 becomes 2, 0, 2.
    for (const std::uint64_t page : args.integers("pages"))
        if (page < (*document)->page_count()) pages.push_back(page);
    // An empty request and one whose pages all lie past the end get the same answer.
    if (pages.empty()) return std::unexpected<AppError>(AppError::of(ErrorKind::NoPagesChosen));
    auto bytes = extract_pages_to_pdf(**document, pages);
    if (!bytes) return std::unexpected<AppError>(std::move(bytes.error()));
    const std::string& path = args.string("path");
    // The new PDF is complete in memory before the path is touched, so a failed extraction leaves
    // a file already there as it was.
    if (auto written = write_file_safely(std::filesystem::path(path), *bytes); !written)
        return std::unexpected<AppError>(std::move(written.error()));
    log_line(*ctx.state->documents.log_sink, fmt::format("извлечено страниц: {} в новый файл", pages.size()));
    return Json(path);
}

CommandResult insert_files(const Arguments& args, CommandContext& ctx) {
    return insert_files_into_active(ctx.shell, ctx.state->documents, args.strings("paths"), args.integer("at"));
}

}  // namespace velkora::commands
