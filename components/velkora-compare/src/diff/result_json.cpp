/*
 * Turns a comparison result into a JSON tree, from the top down: the result holds the summary, the
 * changes and the anchors, and a change holds up to two spans with their places and word
 * references. Arrays keep the order of the vectors they are built from. Optional parts that are
 * absent are written as null instead of being left out, so a reader finds the same keys in each
 * change.
 */
#include "velkora-compare/diff.hpp"

namespace velkora::compare {
namespace {

const char* change_kind_name(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::Insert: return "insert";
        case ChangeKind::Delete: return "delete";
        case ChangeKind::Replace: return "replace";
        case ChangeKind::Move: return "move";
    }
    // Reached only by a value outside the four enumerators. The switch has no default, so
    // compilers can warn when a new kind is not handled.
    return "replace";
}

// Null stands for a change that is not minor. Every kind other than Punct is written as "case", so
// a further MinorKind would need its own branch here.
Json minor_json(const std::optional<MinorKind>& minor) {
    if (!minor) return nullptr;
    return *minor == MinorKind::Punct ? "punct" : "case";
}

}  // namespace

Json change_span_json(const ChangeSpan& span) {
    Json refs = Json::array();
    for (const WordRef& ref : span.refs) refs.push_back(word_ref_json(ref));
    Json out = Json::object();
    out["from"] = span.from;
    out["to"] = span.to;
    out["text"] = span.text;
    out["first"] = token_place_json(span.first);
    out["last"] = token_place_json(span.last);
    out["refs"] = std::move(refs);
    return out;
}

Json change_json(const CompareChange& change) {
    Json out = Json::object();
    out["id"] = change.id;
    out["kind"] = change_kind_name(change.kind);
    out["minor"] = minor_json(change.minor);
    out["ocrDoubt"] = change.ocr_doubt;
    out["a"] = change.a ? change_span_json(*change.a) : Json(nullptr);
    out["b"] = change.b ? change_span_json(*change.b) : Json(nullptr);
    // Both arms are made Json because a conditional expression needs one common type for the value
    // and for nullptr.
    out["pair"] = change.pair ? Json(*change.pair) : Json(nullptr);
    out["before"] = change.before;
    out["after"] = change.after;
    return out;
}

Json anchor_json(const CompareAnchor& anchor) {
    Json out = Json::object();
    out["a"] = token_place_json(anchor.a);
    out["b"] = token_place_json(anchor.b);
    return out;
}

Json stats_json(const CompareStats& stats) {
    Json out = Json::object();
    out["tokensA"] = stats.tokens_a;
    out["tokensB"] = stats.tokens_b;
    out["matched"] = stats.matched;
    out["similarity"] = number_json(stats.similarity);
    out["inserted"] = stats.inserted;
    out["deleted"] = stats.deleted;
    out["replaced"] = stats.replaced;
    out["moved"] = stats.moved;
    out["minor"] = stats.minor;
    out["doubtful"] = stats.doubtful;
    out["identical"] = stats.identical;
    // A pair in fixed order, a before b, unlike the token counts, which have a key for each side.
    out["boilerplate"] = Json::array({stats.boilerplate_a, stats.boilerplate_b});
    return out;
}

Json result_json(const CompareResult& result) {
    Json changes = Json::array();
    for (const CompareChange& change : result.changes) changes.push_back(change_json(change));
    Json anchors = Json::array();
    for (const CompareAnchor& anchor : result.anchors) anchors.push_back(anchor_json(anchor));
    Json out = Json::object();
    out["summary"] = stats_json(result.summary);
    out["changes"] = std::move(changes);
    out["anchors"] = std::move(anchors);
    return out;
}

}  // namespace velkora::compare
