// Putting a rewritten operation back: the stream that holds it, the stream spliced and stored,
// and the font registered in a form XObject's resources.

#include "velkora-expected/try.hpp"
#include "velkora-pdf/content_check.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/word_rewrite.hpp"
#include "velkora-pdf/writer.hpp"

#include "text/editable_dictionary.hpp"

namespace velkora::pdf {
namespace {

using detail::editable_entry;
using detail::EditableDictionary;
using detail::write_back;

// The resources a form without its own is painted with, with a referenced /Font made direct so
// that the font added to the form stays out of the painter's font dictionary.
std::expected<PdfDictionary, PdfError> borrowed_resources(const PdfDocument& doc, PdfDictionary resources) {
    if (const PdfObject* fonts = resources.find("Font"); fonts != nullptr && fonts->reference()) {
        VELKORA_TRY(PdfObject loaded, resolve_object(doc, *fonts));
        if (loaded.dictionary()) resources.insert("Font", std::move(loaded));
        else resources.erase("Font");
    }
    return resources;
}

}  // namespace

std::optional<SegmentRange> find_content_segment(const JoinedContent& content, std::uint64_t start, std::uint64_t end) {
    for (const ContentSegment& segment : content.segments)
        if (segment.start <= start && end <= segment.end)
            return SegmentRange{segment.stream, start - segment.start, end - segment.start};
    return std::nullopt;
}

std::expected<void, PdfError> splice_content_stream(PdfDocument& doc, const JoinedContent& content,
                                                    const std::vector<ContentOp>& ops, ObjectId stream,
                                                    std::uint64_t start, std::uint64_t end, std::string_view bytes) {
    const ContentSegment* segment = nullptr;
    for (const ContentSegment& candidate : content.segments)
        if (candidate.stream == stream) {
            segment = &candidate;
            break;
        }
    if (segment == nullptr) return std::unexpected(PdfError::edit_failed("сегмент потока не найден"));
    if (segment->end < segment->start || segment->end > content.bytes.size())
        return std::unexpected(PdfError::edit_failed("тело потока не найдено"));
    const std::string_view body = std::string_view(content.bytes).substr(segment->start, segment->end - segment->start);
    std::string spliced(body.substr(0, std::min<std::uint64_t>(start, body.size())));
    append_content(spliced, bytes);
    if (end < body.size()) append_content(spliced, body.substr(end));

    VELKORA_TRY(std::optional<StreamDictionary> old, load_stream_dictionary(doc, stream));
    if (!old) return std::unexpected(PdfError::edit_failed("объект содержимого не поток"));
    // A stream that decodes only in part would lose its tail when written back.
    if (old->truncated) return std::unexpected(PdfError::edit_failed(std::string(kTruncatedContentStream)));
    const ContentShape known = content_shape(ops, *segment);
    VELKORA_TRY_VOID(check_rewritten_content(body, spliced, &known));
    // Compressed when its bytes are needed: a replay that edits the stream again reads it plain.
    set_stream_to_compress(doc, stream, std::move(old->dict), std::move(spliced));
    return {};
}

std::expected<void, PdfError> ensure_font_resource(PdfDocument& doc, ObjectId form, std::string_view name,
                                                   const PdfObject& font, const PdfDictionary& painted_with) {
    VELKORA_TRY(PdfObject object, load_object(doc, form.number, form.generation));
    PdfStream* stream = object.stream();
    if (stream == nullptr) return std::unexpected(PdfError::edit_failed("форма не поток"));

    VELKORA_TRY(EditableDictionary resources, editable_entry(doc, stream->dict.find("Resources")));
    if (!resources.found) {
        VELKORA_TRY(resources.dict, borrowed_resources(doc, painted_with));
    }
    VELKORA_TRY(EditableDictionary fonts, editable_entry(doc, resources.dict.find("Font")));
    fonts.dict.insert(std::string(name), font);

    write_back(doc, std::move(fonts), resources.dict, "Font");
    const bool direct_resources = !resources.stored_in;
    write_back(doc, std::move(resources), stream->dict, "Resources");
    if (direct_resources) set_object(doc, form.number, form.generation, std::move(object));
    return {};
}

}  // namespace velkora::pdf
