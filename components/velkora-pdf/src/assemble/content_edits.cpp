/*
 * Collects replacements for content operators found by a page scan and writes them back into the
 * streams that hold them. Each operator's range in the scanned content is turned into offsets
 * within one decoded stream, and edits gather in a group per stream number. Applying a group
 * decodes its stream once, splices in every replacement, checks the result and stores it
 * compressed. The offsets count from the bytes as scanned, so every edit to a stream must be
 * gathered before the set is applied.
 */
#include "velkora-pdf/content_edits.hpp"

#include <algorithm>
#include <utility>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/content_check.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/writer.hpp"

namespace velkora::pdf {
namespace {

PdfError edit_failed(std::string_view text) { return PdfError::edit_failed(std::string(text)); }

// The edits sorted by start, last first; equal edits merged; overlapping ones refused.
std::expected<std::vector<ContentEdit>, PdfError> ordered_edits(std::vector<ContentEdit> edits) {
    // With starts descending, each edit needs comparing only with the last one accepted, its
    // nearest neighbour to the right.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const ContentEdit& a, const ContentEdit& b) { return a.start > b.start; });
    std::vector<ContentEdit> ordered;
    ordered.reserve(edits.size());
    for (ContentEdit& edit : edits) {
        if (!ordered.empty()) {
            const ContentEdit& later = ordered.back();
            if (edit == later) continue;
            // Ranges are half-open, so [10,20) may touch [20,25). Two different edits starting at
            // 10 are refused even if one is an empty insertion, because nothing says which goes
            // first.
            if (edit.end > later.start || edit.start == later.start) return std::unexpected(edit_failed(kEditsOverlap));
        }
        ordered.push_back(std::move(edit));
    }
    return ordered;
}

// The stream's bytes with the edits (last first) made, each replacement joined to the bytes
// around it with append_content.
std::expected<std::string, PdfError> edited_bytes(std::string_view data, const std::vector<ContentEdit>& edits) {
    std::string out;
    out.reserve(data.size());
    std::uint64_t kept_from = 0;
    // Runs from the lowest offset up. With edits [5,10) and [20,25) in 30 bytes, the kept pieces
    // are 0–5, 10–20 and 25–30.
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
        // Must come before the substr calls, which throw when the start lies past the end.
        if (edit->start > edit->end || edit->end > data.size()) return std::unexpected(edit_failed(kEditBeyondStream));
        append_content(out, data.substr(kept_from, edit->start - kept_from));
        append_content(out, edit->replacement);
        kept_from = edit->end;
    }
    append_content(out, data.substr(kept_from));
    return out;
}

std::expected<void, PdfError> apply_group(PdfDocument& doc, ContentEditGroup group) {
    VELKORA_TRY(std::vector<ContentEdit> edits, ordered_edits(std::move(group.edits)));
    VELKORA_TRY(PdfObject object, load_object(doc, group.stream.number, group.stream.generation));
    PdfStream* stream = object.stream();
    if (stream == nullptr) return std::unexpected(edit_failed(kEditTargetNotStream));
    VELKORA_TRY(DecodedBytes decoded, decode_stream(doc, stream->dict, stream->data));
    // Writing back a stream that inflated only in part would lose its end.
    if (decoded.truncated) return std::unexpected(PdfError::stream_decode("FlateDecode: сжатые данные оборваны"));
    VELKORA_TRY(const std::string data, edited_bytes(decoded.data, edits));
    // Runs before anything is stored, so a rejected result leaves the stream as it was.
    VELKORA_TRY_VOID(check_rewritten_content(decoded.data, data));
    VELKORA_TRY(PdfStream edited, flate_stream(std::move(stream->dict), data));
    set_object(doc, group.stream.number, group.stream.generation, PdfObject::make_stream(std::move(edited)));
    return {};
}

}  // namespace

std::expected<void, PdfError> locate_content_operator(const PageTextScan& scan, const ContentOwner& owner,
                                                      std::uint64_t op_index, std::string replacement,
                                                      ContentEditSet& edits) {
    const std::vector<ContentOp>* ops = &scan.ops;
    const std::vector<ContentSegment>* segments = &scan.content.segments;
    if (owner) {
        const auto form = scan.forms.find(*owner);
        if (form == scan.forms.end()) return std::unexpected(edit_failed(kEditFormNotParsed));
        ops = &form->second.ops;
        segments = &form->second.content.segments;
    }
    if (op_index >= ops->size()) return std::unexpected(edit_failed(kEditOperatorNotFound));
    const ByteRange range = (*ops)[op_index].range;
    // The operator must lie wholly inside one segment; one that begins in one stream and ends in
    // the next has no single stream to edit.
    const auto holder = std::find_if(segments->begin(), segments->end(), [&](const ContentSegment& segment) {
        return segment.start <= range.start && range.end <= segment.end;
    });
    if (holder == segments->end()) return std::unexpected(edit_failed(kEditAcrossStreams));

    auto [group, added] = edits.groups.try_emplace(holder->stream.number);
    if (added) group->second.stream = holder->stream;
    // Offsets become relative to the stream: a range of 120–130 in a segment starting at 101 is
    // stored as 19–29.
    group->second.edits.push_back(
        ContentEdit{range.start - holder->start, range.end - holder->start, std::move(replacement)});
    return {};
}

std::expected<void, PdfError> apply_content_edits(PdfDocument& doc, ContentEditSet edits) {
    // The first failure ends the loop, and groups applied before it stay changed in the document.
    for (auto& [number, group] : edits.groups) VELKORA_TRY_VOID(apply_group(doc, std::move(group)));
    return {};
}

}  // namespace velkora::pdf
