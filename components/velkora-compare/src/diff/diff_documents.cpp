// diff_documents: interning, the sequence diff, merging, moved passages, classification,
// anchors and the summary.

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "velkora-compare/diff.hpp"
#include "velkora-compare/sequence_diff.hpp"
#include "velkora-compare/text.hpp"

#include "cell_line_ends.hpp"
#include "line_end_words.hpp"

namespace velkora::compare {
namespace {

// A confidence strictly below this makes a token unsure in is_ocr_doubt.
constexpr float kDoubtfulConfidence = 0.8f;
constexpr std::size_t kContextTokens = 5;

// One side's comparable sequence: the tokens that take part, with their flattened indexes and
// interned diff keys. Two tokens that a table cell's line end broke out of one word take one
// position, as a token made of both.
struct Sequence {
    // Pointers into the source document, which must outlive the sequence and stay unchanged.
    // Entries of tokens point either there or into joined, so a copied Sequence would still point
    // into the original's joined tokens.
    std::vector<const CompareToken*> flat;
    std::vector<const CompareToken*> tokens;  // of each comparable position
    std::vector<std::size_t> positions;       // flattened index of each position's first token
    std::vector<std::size_t> ends;            // one past the flattened index of its last
    std::vector<std::uint32_t> ids;
    // A deque, because growing at its end leaves earlier elements where they are; a vector could
    // move them and break the pointers in tokens.
    std::deque<CompareToken> joined;  // the tokens made of two

    const CompareToken& token(std::size_t position) const { return *tokens[position]; }
    std::span<const std::uint32_t> ids_of(std::size_t from, std::size_t to) const {
        return std::span(ids).subspan(from, to - from);
    }
};

using InternTable = std::unordered_map<std::string, std::uint32_t>;

// The one rule for what stays out of the diff. words_of and comparable_sequence both use it, so
// the collected words and the compared positions come from the same tokens.
bool left_out(const CompareToken& token, const DiffOptions& options) {
    return token.boilerplate || token.key.empty() || (options.ignore_punct && is_punctuation_only(token.key));
}

detail::TokenKey diff_key(const DiffOptions& options) {
    // Holds the options by reference, so the returned key must not outlive them.
    return [&options](const CompareToken& token) {
        return normalize_token(token.key, options.ignore_case, options.ignore_punct);
    };
}

detail::SideWords words_of(const std::vector<const CompareToken*>& flat, const DiffOptions& options) {
    return detail::side_words(flat, diff_key(options),
                              [&options](const CompareToken& token) { return left_out(token, options); });
}

// The sequence of a side whose flattened tokens are `flat`, its broken cell words joined where
// the other side's words tell so.
Sequence comparable_sequence(std::vector<const CompareToken*> flat, const detail::SideWords& other,
                             const DiffOptions& options, InternTable& interned) {
    Sequence sequence;
    sequence.flat = std::move(flat);
    const detail::TokenKey key = diff_key(options);
    for (std::size_t i = 0; i < sequence.flat.size(); ++i) {
        const CompareToken* token = sequence.flat[i];
        if (left_out(*token, options)) continue;
        const std::size_t first = i;
        // A joined token carries its tail's line end, so a word broken over three lines is joined
        // in two rounds, provided each round passes the test. Every round consumes one more
        // flattened token through ++i.
        while (token->cell_line_end != CellLineEnd::None && i + 1 < sequence.flat.size() &&
               !left_out(*sequence.flat[i + 1], options) &&
               detail::is_one_broken_word(*token, *sequence.flat[i + 1], other, key)) {
            token = &sequence.joined.emplace_back(detail::joined_token(*token, *sequence.flat[++i]));
        }
        // The table's size before the insertion is the next free id; a key already present keeps
        // its own. Both sides share the table, so equal ids mean equal diff keys across the
        // documents.
        const auto id = interned.try_emplace(key(*token), static_cast<std::uint32_t>(interned.size())).first->second;
        sequence.tokens.push_back(token);
        sequence.positions.push_back(first);
        // After joining, i stands on the last token consumed: a word made of flattened tokens 12
        // and 13 gets position 12 and end 14.
        sequence.ends.push_back(i + 1);
        sequence.ids.push_back(id);
    }
    return sequence;
}

std::vector<EditRun> edit_runs(const Sequence& a, const Sequence& b, const DiffOptions& options) {
    // The time allowance starts here, so flattening and interning do not use it up.
    const auto deadline = DiffClock::now() + std::chrono::duration_cast<DiffClock::duration>(options.deadline);
    std::vector<EditRun> runs;
    for (const SequenceOp& op : diff_sequences(a.ids, b.ids, deadline))
        runs.push_back({op.kind != SequenceOp::Kind::Equal, op.old_start, op.old_start + op.old_length, op.new_start,
                        op.new_start + op.new_length});
    return runs;
}

// For each run, the run it is paired with as a moved passage.
std::vector<std::optional<std::size_t>> pair_moved_runs(const std::vector<EditRun>& runs, const Sequence& a,
                                                        const Sequence& b, std::size_t min_run) {
    // Pure deletions of at least min_run positions, grouped by the hash of their ids, each group
    // in run order.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> deletions;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const EditRun& run = runs[i];
        if (run.changed && run.b_from == run.b_to && run.a_to - run.a_from >= min_run)
            deletions[run_hash(a.ids_of(run.a_from, run.a_to))].push_back(i);
    }
    std::vector<std::optional<std::size_t>> partner(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const EditRun& run = runs[i];
        if (!run.changed || run.a_from != run.a_to || run.b_to - run.b_from < min_run) continue;
        const std::span<const std::uint32_t> inserted = b.ids_of(run.b_from, run.b_to);
        const auto found = deletions.find(run_hash(inserted));
        if (found == deletions.end()) continue;
        // The first deletion still free is taken, so repeated passages pair in order: equal
        // deletions at runs 1 and 5 and insertions at runs 3 and 8 give 1 with 3 and 5 with 8.
        const auto unpaired = std::find_if(found->second.begin(), found->second.end(),
                                           [&](std::size_t j) { return !partner[j]; });
        if (unpaired == found->second.end()) continue;
        const EditRun& deleted = runs[*unpaired];
        const std::span<const std::uint32_t> removed = a.ids_of(deleted.a_from, deleted.a_to);
        // Equal hashes do not prove equal passages, so the ids themselves are compared before
        // pairing.
        if (!deleted.changed || !std::equal(removed.begin(), removed.end(), inserted.begin(), inserted.end())) continue;
        // Recorded in both directions: diff_documents makes a Move of each half and links each to
        // the other.
        partner[i] = *unpaired;
        partner[*unpaired] = i;
    }
    return partner;
}

std::optional<ChangeSpan> build_change_span(const Sequence& sequence, std::size_t from, std::size_t to) {
    // An empty range gives no span, and that absence is what later tells an insertion from a
    // deletion.
    if (from >= to || to > sequence.positions.size()) return std::nullopt;
    ChangeSpan span;
    // The arguments are comparable positions, the stored bounds flattened indexes. With position 4
    // at token 10 and position 5 made of tokens 12 and 13, the range 4 to 6 becomes 10 to 14;
    // token 11, left out of the diff, lies inside the bounds but not in the text.
    span.from = sequence.positions[from];
    span.to = sequence.ends[to - 1];
    span.first = sequence.token(from).place;
    span.last = sequence.token(to - 1).place;
    for (std::size_t p = from; p < to; ++p) {
        const CompareToken& token = sequence.token(p);
        if (p > from) span.text += ' ';
        span.text += token.text;
        span.refs.insert(span.refs.end(), token.refs.begin(), token.refs.end());
    }
    return span;
}

std::string context_words(const Sequence& sequence, std::size_t at, bool before) {
    const std::size_t size = sequence.positions.size();
    // Both ends are clamped to the sequence: before position 12 come positions 7 to 11, before
    // position 3 only 0 to 2. The words may belong to neighbouring changes, since only positions
    // count here.
    const std::size_t from = before ? (at > kContextTokens ? at - kContextTokens : 0) : std::min(at, size);
    const std::size_t to = before ? std::min(at, size) : std::min(at + kContextTokens, size);
    std::string text;
    for (std::size_t p = from; p < to; ++p) {
        if (p > from) text += ' ';
        text += sequence.token(p).text;
    }
    return text;
}

// The tokens of the positions from..to of one side.
std::vector<const CompareToken*> tokens_of(const Sequence& sequence, std::size_t from, std::size_t to) {
    std::vector<const CompareToken*> tokens;
    for (std::size_t p = from; p < to; ++p) tokens.push_back(&sequence.token(p));
    return tokens;
}

// A replace that only line ends made: see is_same_words_across_line_ends.
bool is_line_end_artifact(const EditRun& run, const Sequence& a, const Sequence& b) {
    return detail::is_same_words_across_line_ends(tokens_of(a, run.a_from, run.a_to),
                                                  tokens_of(b, run.b_from, run.b_to));
}

// The likely-recognition-error test of a replace that is not minor.
bool is_ocr_doubt(const EditRun& run, const Sequence& a, const Sequence& b) {
    const std::size_t length = run.a_to - run.a_from;
    // Tokens are compared pair by pair, so sides of different length cannot qualify.
    if (length != run.b_to - run.b_from) return false;
    // A replace of one token counts as unsure from the start; a longer one needs at least one
    // token of low confidence. In either case some token must come from recognition.
    bool recognised = false, unsure = length == 1;
    for (std::size_t k = 0; k < length; ++k) {
        const CompareToken& left = a.token(run.a_from + k);
        const CompareToken& right = b.token(run.b_from + k);
        // The key of a sign such as № is its compatibility form ("No"): the texts are tried too.
        if (left.key != right.key && !is_ocr_lookalike(left.key, right.key) && !is_ocr_lookalike(left.text, right.text))
            return false;
        recognised = recognised || left.ocr || right.ocr;
        unsure = unsure || left.confidence < kDoubtfulConfidence || right.confidence < kDoubtfulConfidence;
    }
    return recognised && unsure;
}

void classify(CompareChange& change, const EditRun& run, const Sequence& a, const Sequence& b,
              const DiffOptions& options) {
    // A move keeps neither a minor kind nor a doubt, so summarise can count it apart.
    if (change.kind == ChangeKind::Move) return;
    if (change.kind != ChangeKind::Replace) {
        // An insertion has its B span and a deletion its A span, because the kind was chosen from
        // which spans exist.
        const ChangeSpan& span = change.kind == ChangeKind::Insert ? *change.b : *change.a;
        if (strip_to_alphanumeric(span.text).empty()) change.minor = MinorKind::Punct;
        return;
    }
    const std::string left = strip_to_alphanumeric(change.a->text);
    const std::string right = strip_to_alphanumeric(change.b->text);
    // Two sides that both strip to nothing would compare equal; the test for emptiness sends them
    // on to the recognition check instead.
    if (!left.empty() && left == right) change.minor = MinorKind::Punct;
    else if (!options.ignore_case && !left.empty() && full_lower_case(left) == full_lower_case(right)) {
        change.minor = MinorKind::Case;
        // Many Cyrillic capitals are their small letters drawn larger: on a recognised word a
        // change of case is as likely the recogniser's as the writer's.
        change.ocr_doubt = is_ocr_doubt(run, a, b);
    } else {
        change.ocr_doubt = is_ocr_doubt(run, a, b);
    }
}

// Counts each change once, in the order doubtful, minor, then by kind: a change of case that is
// also doubtful adds to doubtful only. Moves are neither, and are counted as passages.
CompareStats summarise(const std::vector<CompareChange>& changes, const Sequence& a, const Sequence& b,
                       std::size_t matched_in_equal_runs) {
    CompareStats stats;
    stats.tokens_a = a.positions.size();
    stats.tokens_b = b.positions.size();
    std::size_t moved_tokens = 0, move_changes = 0;
    for (const CompareChange& change : changes) {
        if (change.kind == ChangeKind::Move) {
            ++move_changes;
            // Only the half with an A span adds its length, so a passage is not counted twice.
            if (change.a) moved_tokens += change.a->to - change.a->from;
        }
        if (change.ocr_doubt) ++stats.doubtful;
        else if (change.minor) ++stats.minor;
        else if (change.kind == ChangeKind::Insert) ++stats.inserted;
        else if (change.kind == ChangeKind::Delete) ++stats.deleted;
        else if (change.kind == ChangeKind::Replace) ++stats.replaced;
    }
    // A passage yields two Move changes, one for each side, so four of them are two moved
    // passages.
    stats.moved = move_changes == 1 ? 1 : move_changes / 2;
    stats.matched = matched_in_equal_runs + moved_tokens;
    const std::size_t total = stats.tokens_a + stats.tokens_b;
    // Twice the matched tokens over the tokens of both sides: 10 and 10 tokens with 9 matched give
    // 18 / 20 = 0.9. Two empty sides are fully similar, which also avoids dividing by zero. The
    // cap is needed because moved lengths are counted in flattened indexes, which can exceed the
    // comparable positions in the total.
    stats.similarity = total == 0
                           ? 1.0
                           : std::min(1.0, 2.0 * static_cast<double>(stats.matched) / static_cast<double>(total));
    // Goes over the flattened tokens, as boilerplate has no comparable position.
    for (const CompareToken* token : a.flat) stats.boilerplate_a += token->boilerplate;
    for (const CompareToken* token : b.flat) stats.boilerplate_b += token->boilerplate;
    // Differences that never became a change, such as those in boilerplate or made only by line
    // ends, do not stand against this.
    stats.identical = changes.empty();
    return stats;
}

}  // namespace

// The order of this list defines the flattened index used in spans and anchors. The pointers hold
// only while the document lives and its token vectors are not altered.
std::vector<const CompareToken*> flatten_tokens(const CompareDocument& document) {
    std::vector<const CompareToken*> tokens;
    for (const CompareBlock& block : document.blocks)
        for (const CompareLine& line : block.lines)
            for (const CompareToken& token : line.tokens) tokens.push_back(&token);
    return tokens;
}

CompareResult diff_documents(const CompareDocument& document_a, const CompareDocument& document_b,
                             const DiffOptions& options) {
    InternTable interned;
    std::vector<const CompareToken*> flat_a = flatten_tokens(document_a);
    std::vector<const CompareToken*> flat_b = flatten_tokens(document_b);
    // The words of both sides are gathered before either sequence is built, because each side's
    // broken words are judged by the other's. The flattened lists are moved away just after.
    const detail::SideWords words_a = words_of(flat_a, options);
    const detail::SideWords words_b = words_of(flat_b, options);
    const Sequence a = comparable_sequence(std::move(flat_a), words_b, options, interned);
    const Sequence b = comparable_sequence(std::move(flat_b), words_a, options, interned);
    const std::vector<EditRun> runs = merge_close_changes(edit_runs(a, b, options), options.merge_gap);
    // Pairing follows merging because partner holds indexes into the merged runs.
    const std::vector<std::optional<std::size_t>> partner = pair_moved_runs(runs, a, b, options.min_moved_run);

    CompareResult result;
    std::vector<std::pair<std::size_t, std::size_t>> matched_pairs;
    std::vector<std::optional<std::size_t>> change_of_run(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const EditRun& run = runs[i];
        if (!run.changed) {
            // An equal run is equally long on both sides, so one counter walks both.
            for (std::size_t k = 0; k < run.a_to - run.a_from; ++k)
                matched_pairs.emplace_back(a.positions[run.a_from + k], b.positions[run.b_from + k]);
            continue;
        }
        // Words that differ only by line ends are no change, yet their tokens count as matched up
        // to the shorter side: 3 against 2 gives two pairs. Paired runs are kept out of this test,
        // since the linking loop below needs a change for each of them.
        if (!partner[i] && is_line_end_artifact(run, a, b)) {
            const std::size_t common = std::min(run.a_to - run.a_from, run.b_to - run.b_from);
            for (std::size_t k = 0; k < common; ++k)
                matched_pairs.emplace_back(a.positions[run.a_from + k], b.positions[run.b_from + k]);
            continue;
        }
        CompareChange change;
        change.a = build_change_span(a, run.a_from, run.a_to);
        change.b = build_change_span(b, run.b_from, run.b_to);
        // Being paired comes first: a moved half has just one span and would otherwise be taken
        // for an insertion or a deletion.
        change.kind = partner[i]  ? ChangeKind::Move
                      : !change.a ? ChangeKind::Insert
                      : !change.b ? ChangeKind::Delete
                                  : ChangeKind::Replace;
        classify(change, run, a, b, options);
        // Context comes from the side where the text stands: A for deletions and the removed half
        // of a move, B for everything else, replaces included.
        const bool on_a = !change.b;
        const Sequence& side = on_a ? a : b;
        // A deletion is placed at the B token that follows it, or at the last one when it lies at
        // the end; with no tokens on B the place stays unset.
        if (on_a && !b.tokens.empty()) change.b_at = b.token(std::min(run.b_from, b.tokens.size() - 1)).place;
        change.before = context_words(side, on_a ? run.a_from : run.b_from, true);
        change.after = context_words(side, on_a ? run.a_to : run.b_to, false);
        // The id is the change's index in result.changes, which the pair links rely on.
        change.id = result.changes.size();
        change_of_run[i] = change.id;
        result.changes.push_back(std::move(change));
    }
    // A second pass, because the partner of a run may come later and has no id until all changes
    // exist.
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (partner[i]) result.changes[*change_of_run[i]].pair = change_of_run[*partner[i]];

    // The pairs hold flattened indexes, so the flattened lists go with them. Moved passages give
    // no pairs and therefore no anchors; summarise adds their tokens to the matched count itself.
    result.anchors = thin_anchors(a.flat, b.flat, matched_pairs);
    result.summary = summarise(result.changes, a, b, matched_pairs.size());
    return result;
}

}  // namespace velkora::compare
