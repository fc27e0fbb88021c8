/*
 * Turns the state of one comparison into what the interface receives, and changes that state under
 * the session's lock. A status is built in two steps: a snapshot copies the small fields out of
 * CompareFields and leaves the text behind, then serialisation turns the copy into JSON. Progress
 * messages take the same path, so a polled status and a sent one have the same shape. The
 * functions that take CompareFields do no locking and rely on the caller's lock, while those that
 * take a CompareSession lock it themselves.
 */
#include "velkora-work/compare/session.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace velkora {
namespace {

const char* stage_name(CompareStage::Kind kind) {
    using Kind = CompareStage::Kind;
    // There is no default label, so a compiler that checks enum switches can point out a new stage
    // that has no name here.
    switch (kind) {
        case Kind::Opening: return "opening";
        case Kind::WaitingOcr: return "waitingOcr";
        case Kind::Extracting: return "extracting";
        case Kind::Diffing: return "diffing";
        case Kind::Done: return "done";
        case Kind::Failed: return "failed";
        case Kind::Cancelled: return "cancelled";
    }
    return "opening";
}

// An absent document gives false, because a text that has not been stored yet is not known to be
// empty. A document without blocks, or with nothing but token-free lines, gives true.
bool has_no_token(const std::optional<compare::CompareDocument>& document) {
    if (!document) return false;
    for (const compare::CompareBlock& block : document->blocks)
        for (const compare::CompareLine& line : block.lines)
            if (!line.tokens.empty()) return false;
    return true;
}

CompareSide without_text(const CompareSide& side) {
    CompareSide copy = side;
    copy.document.reset();
    return copy;
}

}  // namespace

// Absent keys keep the defaults of CompareOptions and unknown keys are ignored. {"ignoreCase":
// true} changes one flag, while {"ignoreCase": 1} or a null value is refused with a shape error.
std::expected<CompareOptions, JsonError> read_compare_options(const Json& value) {
    const auto mismatch = [](const Json& found, std::string_view expected) {
        return std::unexpected(JsonError{JsonErrorKind::Shape,
                                         fmt::format("invalid type: {}, expected {}", describe_json(found), expected)});
    };
    if (!value.is_object()) return mismatch(value, "struct CompareOptions");
    CompareOptions options;
    for (const auto& [key, field] :
         {std::pair{"ignorePunct", &options.ignore_punct}, std::pair{"ignoreCase", &options.ignore_case}}) {
        const auto it = value.find(key);
        if (it == value.end()) continue;
        if (!it->is_boolean()) return mismatch(*it, "a boolean");
        *field = it->get<bool>();
    }
    return options;
}

Json compare_stage_json(const CompareStage& stage) {
    Json out = Json::object();
    out["stage"] = stage_name(stage.kind);
    // The extra keys depend on the stage: the side and page counts go out while waiting for
    // recognition, the error text on failure. Other stages carry the name alone.
    if (stage.kind == CompareStage::Kind::WaitingOcr) {
        out["side"] = stage.side;
        out["done"] = stage.done;
        out["total"] = stage.total;
    } else if (stage.kind == CompareStage::Kind::Failed) {
        out["error"] = stage.error;
    }
    return out;
}

// The caller must hold the session lock, since several fields are read that have to belong to the
// same moment.
CompareStatus compare_status_snapshot(const CompareFields& fields) {
    CompareStatus status;
    status.id = fields.id;
    status.a = without_text(fields.a);
    status.b = without_text(fields.b);
    status.stage = fields.stage;
    if (fields.result) status.summary = fields.result->summary;
    // The flags come from the documents the worker stores with the result, not from the sides' own
    // text, so both stay false until the comparison is done.
    status.empty_a = has_no_token(fields.document_a);
    status.empty_b = has_no_token(fields.document_b);
    return status;
}

Json serialize_compare_status(const CompareStatus& status) {
    Json out = Json::object();
    out["id"] = status.id;
    out["a"] = compare_side_json(status.a);
    out["b"] = compare_side_json(status.b);
    out["stage"] = compare_stage_json(status.stage);
    out["summary"] = status.summary ? compare::stats_json(*status.summary) : Json(nullptr);
    out["emptyA"] = status.empty_a;
    out["emptyB"] = status.empty_b;
    return out;
}

void emit_compare_progress(const ProgressEmitter& progress, const CompareFields& fields) {
    progress.send(serialize_compare_status(compare_status_snapshot(fields)));
}

// The message is sent while the lock is still held, so messages leave in the order in which the
// stages were written. Code that already holds the lock writes the stage and calls
// emit_compare_progress itself.
void set_compare_stage(const ProgressEmitter& progress, CompareSession& session, CompareStage stage) {
    auto fields = session.fields.lock();
    fields->stage = std::move(stage);
    emit_compare_progress(progress, *fields);
}

// Returns whether either side was read from this document. A side without a document id never
// matches.
bool release_closed_document(CompareSession& session, std::uint64_t id) {
    auto fields = session.fields.lock();
    bool refers = false;
    for (CompareSide* side : {&fields->a, &fields->b}) {
        if (side->doc_id != id) continue;
        side->closed = true;
        refers = true;
    }
    std::vector<std::uint64_t>& held = fields->held_document_ids;
    // The id is added once at most, so repeated calls for the same document leave a single entry
    // for release_held_documents to look at.
    if (refers && std::find(held.begin(), held.end(), id) == held.end()) held.push_back(id);
    return refers;
}

}  // namespace velkora
