#pragma once
// The token diff of two comparable documents (side A, the earlier version, and side B, the
// later one) and its result: the changes in document order with their kind and flags (moves,
// punctuation or case only, likely recognition errors), the anchors that pair places of the two
// sides for synchronised viewing, and the summary.
//
// diff_documents is pure: it reads both documents and the options and returns a new result. It
// has no failure; a deadline that passes only makes the result coarser.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-compare/document.hpp"

namespace velkora::compare {

struct DiffOptions {
    std::chrono::nanoseconds deadline = std::chrono::seconds(8);  // for the sequence diff
    std::size_t min_moved_run = 8;                                // tokens a passage needs to count as moved
    std::size_t merge_gap = 1;                                    // equal tokens that may lie inside one change
    bool ignore_case = false;
    bool ignore_punct = false;
};

enum class ChangeKind : std::uint8_t { Insert, Delete, Replace, Move };
enum class MinorKind : std::uint8_t { Punct, Case };

// One side of a change. `from` and `to` are flattened indexes (boilerplate and skipped tokens
// that lie between are inside the range).
struct ChangeSpan {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string text;  // the tokens' texts joined with single spaces
    TokenPlace first;
    TokenPlace last;
    std::vector<WordRef> refs;

    friend bool operator==(const ChangeSpan&, const ChangeSpan&) = default;
};

struct CompareChange {
    std::size_t id = 0;  // index in the result's list
    ChangeKind kind = ChangeKind::Replace;
    std::optional<MinorKind> minor;
    bool ocr_doubt = false;
    std::optional<ChangeSpan> a;      // none for an insertion and the insertion half of a move
    std::optional<ChangeSpan> b;      // none for a deletion and the deletion half of a move
    std::optional<std::size_t> pair;  // a move: the id of its other half
    // A change without a B span: where it stands on side B, the place of the B token after it
    // (of B's last at B's end); none when B has no tokens.
    std::optional<TokenPlace> b_at;
    std::string before;  // up to five comparable tokens before the change
    std::string after;   // up to five after it

    friend bool operator==(const CompareChange&, const CompareChange&) = default;
};

struct CompareAnchor {
    TokenPlace a;
    TokenPlace b;

    friend bool operator==(const CompareAnchor&, const CompareAnchor&) = default;
};

struct CompareStats {
    std::size_t tokens_a = 0, tokens_b = 0;  // comparable tokens of each side
    std::size_t matched = 0;                 // tokens in equal runs plus moved tokens
    double similarity = 1.0;
    // Each change counts once, in the first class that fits: doubtful, minor, then by kind.
    std::size_t inserted = 0, deleted = 0, replaced = 0;
    std::size_t moved = 0;  // moved passages
    std::size_t minor = 0;
    std::size_t doubtful = 0;
    bool identical = true;
    std::size_t boilerplate_a = 0, boilerplate_b = 0;

    friend bool operator==(const CompareStats&, const CompareStats&) = default;
};

struct CompareResult {
    std::vector<CompareChange> changes;
    std::vector<CompareAnchor> anchors;
    CompareStats summary;

    friend bool operator==(const CompareResult&, const CompareResult&) = default;
};

CompareResult diff_documents(const CompareDocument& a, const CompareDocument& b, const DiffOptions& options);

// The pieces of diff_documents, each with its own rules.

// All tokens in reading order, boilerplate included.
std::vector<const CompareToken*> flatten_tokens(const CompareDocument& document);

// The key the diff compares: with ignore_case the full lower-case form, then with ignore_punct
// every character that is not alphanumeric trimmed from both ends.
std::string normalize_token(std::string_view key, bool ignore_case, bool ignore_punct);

// Not empty and without any alphanumeric character.
bool is_punctuation_only(std::string_view text);
// The text without its non-alphanumeric characters (spaces included).
std::string strip_to_alphanumeric(std::string_view text);
// Equal lengths, and the characters that differ are few and each pair differs only in case or
// lies in one look-alike group of recognition.
bool is_ocr_lookalike(std::string_view a, std::string_view b);

// One run of the diff in comparable positions.
struct EditRun {
    bool changed = false;
    std::size_t a_from = 0, a_to = 0;
    std::size_t b_from = 0, b_to = 0;

    friend bool operator==(const EditRun&, const EditRun&) = default;
};

// Chains of changes separated by at most `gap` equal tokens become one change.
std::vector<EditRun> merge_close_changes(std::vector<EditRun> runs, std::size_t gap);

// A 64-bit hash of an id sequence (its length and values).
std::uint64_t run_hash(std::span<const std::uint32_t> ids);

// One anchor per A line at most, 12 points apart on a page (a line apart off pages), then only
// those whose B places keep rising. `pairs` are (A, B) flattened indexes of matched tokens.
std::vector<CompareAnchor> thin_anchors(std::span<const CompareToken* const> a, std::span<const CompareToken* const> b,
                                        std::span<const std::pair<std::size_t, std::size_t>> pairs);

// JSON forms; keys in the order of the fields, every key present.
Json change_span_json(const ChangeSpan& span);
Json change_json(const CompareChange& change);
Json anchor_json(const CompareAnchor& anchor);
Json stats_json(const CompareStats& stats);
// {"summary", "changes", "anchors"}.
Json result_json(const CompareResult& result);

}  // namespace velkora::compare
