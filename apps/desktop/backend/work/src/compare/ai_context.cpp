/*
 * Copies both documents, the result, a key and a title out of a comparison session for use by a
 * model.
 */
#include "velkora-work/compare/ai_context.hpp"

#include "velkora-expected/try.hpp"
#include "velkora-work/compare/jobs.hpp"
#include "velkora-work/services.hpp"

namespace velkora {

std::expected<CompareContext, AppError> compare_context_for_ai(WorkServices& state, std::uint64_t id) {
    VELKORA_TRY(auto session, find_compare_session(state, id));
    // The lock is held until the return, so the documents and the result come from one state of
    // the session.
    auto fields = session->fields.lock();
    if (!fields->result || !fields->document_a || !fields->document_b)
        return std::unexpected(AppError::of(ErrorKind::CompareNotReady));
    CompareContext context;
    context.document_key = "compare:" + fields->a.path + "|" + fields->b.path;
    context.title = fields->a.name + " ↔ " + fields->b.name;
    // The empty last argument is the list of pages awaiting recognition; none are reported for a
    // comparison.
    context.document_a = ai::ai_document_from_comparable(*fields->document_a, fields->a.page_count, {});
    context.document_b = ai::ai_document_from_comparable(*fields->document_b, fields->b.page_count, {});
    context.result = *fields->result;
    return context;
}

}  // namespace velkora
