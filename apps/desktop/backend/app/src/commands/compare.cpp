/*
 * Starts comparisons of two sources, reports on them, and cancels, closes and exports them. A
 * comparison lives in a session shared with its worker, and the fields both use are reached under
 * the session's lock; the commands copy out what they need and turn it into JSON or a report after
 * letting go. Cancelling marks the session and wakes the worker but keeps the comparison, while
 * closing also takes it out of the open comparisons and releases the documents it held.
 */
#include "velkora-app/commands/compare.hpp"

#include <fmt/format.h>

#include "velkora-compare/report.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-work/compare/jobs.hpp"
#include "velkora-work/compare/report_pdf.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/commands/document_arguments.hpp"

namespace velkora::commands {
namespace {

// A source that cannot be read becomes an invalid argument error naming `key` and the command, so
// the page can tell side a from side b.
std::expected<SourceDto, AppError> source_argument(const Arguments& args, CommandContext& ctx, std::string_view key) {
    auto source = deserialize_source_dto(args.json(key));
    if (!source) return std::unexpected<AppError>(invalid_argument(key, ctx.name, source.error().text));
    return std::move(*source);
}

// The result of a done comparison, copied under its lock, with the names of both sides and the
// document of a paged side B.
struct FinishedComparison {
    compare::CompareResult result;
    std::string name_a, name_b;
    std::optional<std::uint64_t> doc_b;
};

// Readiness is judged by the presence of a result, not by the stage. The copy lets the caller
// render a report, and lock a document for it, without holding the session's fields.
std::expected<FinishedComparison, AppError> finished_comparison(WorkServices& work, std::uint64_t id) {
    auto session = find_compare_session(work, id);
    if (!session) return std::unexpected<AppError>(std::move(session.error()));
    auto fields = (*session)->fields.lock();
    if (!fields->result) return std::unexpected<AppError>(AppError::of(ErrorKind::CompareNotReady));
    return FinishedComparison{*fields->result, fields->a.name, fields->b.name, fields->b.doc_id};
}

// The PDF report: over B's current bytes when B is a document, taken under its own lock only.
std::expected<std::string, AppError> pdf_report(DocumentServices& services, const FinishedComparison& finished) {
    // Checked first, so without fonts no document is locked and no bytes are fetched.
    if (!services.font_set) return std::unexpected<AppError>(AppError::of(ErrorKind::PdfReportNeedsFonts));
    std::optional<std::string> bytes_b;
    // When side B is no open document, `bytes_b` stays empty and the report writer is told so by
    // the missing value.
    if (finished.doc_b) {
        auto document = lock_document(services, *finished.doc_b, ErrorKind::DocumentBClosed);
        if (!document) return std::unexpected<AppError>(std::move(document.error()));
        auto bytes = document->current_bytes();
        if (!bytes) return std::unexpected<AppError>(std::move(bytes.error()));
        // Copies the bytes, so the document's lock ends with this block and is not held while the
        // PDF is written.
        bytes_b = *bytes->bytes;
    }
    return write_compare_report_pdf(*services.font_set, std::move(bytes_b), finished.result, finished.name_a,
                                    finished.name_b);
}

}  // namespace

// Both sides and the options are read before anything starts, so a bad argument leaves no
// comparison behind. The first one that fails, in the order a, b, options, is the one reported.
CommandResult compare_start(const Arguments& args, CommandContext& ctx) {
    auto a = source_argument(args, ctx, "a");
    if (!a) return std::unexpected<AppError>(std::move(a.error()));
    auto b = source_argument(args, ctx, "b");
    if (!b) return std::unexpected<AppError>(std::move(b.error()));
    auto options = read_compare_options(args.json("options"));
    if (!options) return std::unexpected<AppError>(invalid_argument("options", ctx.name, options.error().text));
    auto status = start_compare(ctx.shell, shared_work(ctx.state), *a, *b, *options);
    if (!status) return std::unexpected<AppError>(std::move(status.error()));
    return serialize_compare_status(*status);
}

CommandResult compare_status(const Arguments& args, CommandContext& ctx) {
    auto session = find_compare_session(ctx.state->work, args.integer("id"));
    if (!session) return std::unexpected<AppError>(std::move(session.error()));
    // The guard is a temporary that goes at the end of this statement; the status is serialized
    // without the lock.
    const CompareStatus status = compare_status_snapshot(*(*session)->fields.lock());
    return serialize_compare_status(status);
}

CommandResult compare_result(const Arguments& args, CommandContext& ctx) {
    auto finished = finished_comparison(ctx.state->work, args.integer("id"));
    if (!finished) return std::unexpected<AppError>(std::move(finished.error()));
    return compare::result_json(finished->result);
}

CommandResult compare_text(const Arguments& args, CommandContext& ctx) {
    auto session = find_compare_session(ctx.state->work, args.integer("id"));
    if (!session) return std::unexpected<AppError>(std::move(session.error()));
    std::optional<compare::CompareDocument> document;
    {
        auto fields = (*session)->fields.lock();
        // Any value other than "a" means side B.
        const bool a = args.string("side") == "a";
        // A paged side gets its text from the worker; a text-like side has it from the start.
        const auto& extracted = a ? fields->document_a : fields->document_b;
        // Extracted text comes first, then the text the source came with. For side "b" that is
        // `document_b`, then `b.document`; when both are missing the command answers
        // TextNotExtracted.
        document = extracted ? extracted : (a ? fields->a : fields->b).document;
    }
    if (!document) return std::unexpected<AppError>(AppError::of(ErrorKind::TextNotExtracted));
    return compare::document_json(*document);
}

CommandResult compare_cancel(const Arguments& args, CommandContext& ctx) {
    auto session = find_compare_session(ctx.state->work, args.integer("id"));
    if (!session) return std::unexpected<AppError>(std::move(session.error()));
    {
        auto fields = (*session)->fields.lock();
        // The flag is set at any stage, but the stage itself changes only while the comparison is
        // unfinished: one that is Done stays Done, and its result can still be read.
        fields->cancelled = true;
        using Kind = CompareStage::Kind;
        if (fields->stage.kind != Kind::Done && fields->stage.kind != Kind::Failed)
            fields->stage = CompareStage::of(Kind::Cancelled);
    }
    // Wakes a worker that pauses between looks at recognition; nothing waits for it.
    ctx.state->work.jobs.request_stop(compare_job_key(args.integer("id")));
    return Json(nullptr);
}

// Closing twice is no error: the first call moves the id to the closed set, and a later one finds
// it there and answers null. Only an id found in neither place gives NoSuchComparison.
CommandResult compare_close(const Arguments& args, CommandContext& ctx) {
    AppState& state = *ctx.state;
    const std::uint64_t id = args.integer("id");
    std::shared_ptr<CompareSession> session;
    {
        auto comparisons = state.work.comparisons.lock();
        const auto found = comparisons->find(id);
        if (found == comparisons->end()) {
            if (state.work.closed_comparisons.lock()->contains(id)) return Json(nullptr);
            return std::unexpected<AppError>(AppError::of(ErrorKind::NoSuchComparison));
        }
        // Taken out before the erase, so the session outlives its map entry and can be cancelled
        // below after the map's lock is gone.
        session = std::move(found->second);
        comparisons->erase(found);
        // Inserted while the map is still locked, so another close finds the id either open or
        // closed, not in between. Code that needs both locks should take them in this order,
        // `comparisons` first.
        state.work.closed_comparisons.lock()->insert(id);
    }
    std::vector<std::uint64_t> held;
    {
        auto fields = session->fields.lock();
        fields->cancelled = true;
        // The swap leaves the session's list empty, so these ids are handed over for release once,
        // and that happens after the fields' lock has ended.
        held.swap(fields->held_document_ids);
    }
    state.work.jobs.request_stop(compare_job_key(id));
    release_held_documents(state.work, held);
    log_line(*state.documents.log_sink, fmt::format("сравнение #{}: закрыто", id));
    return Json(nullptr);
}

CommandResult compare_export(const Arguments& args, CommandContext& ctx) {
    const std::uint64_t id = args.integer("id");
    auto finished = finished_comparison(ctx.state->work, id);
    if (!finished) return std::unexpected<AppError>(std::move(finished.error()));
    const std::string& format = args.string("format");
    // The whole report is built in memory first; an unsupported format or a failed PDF returns
    // before the target path is touched.
    std::string bytes;
    if (format == "md") {
        bytes = compare::render_compare_markdown(finished->result, finished->name_a, finished->name_b);
    } else if (format == "pdf") {
        auto report = pdf_report(ctx.state->documents, *finished);
        if (!report) return std::unexpected<AppError>(std::move(report.error()));
        bytes = std::move(*report);
    } else {
        return std::unexpected<AppError>(AppError::of(ErrorKind::ReportFormatUnsupported, format));
    }
    const std::string& path = args.string("path");
    if (auto written = write_file_safely(path, bytes); !written)
        return std::unexpected<AppError>(std::move(written.error()));
    log_line(*ctx.state->documents.log_sink, fmt::format("сравнение #{}: отчёт {} записан", id, format));
    return Json(path);
}

}  // namespace velkora::commands
