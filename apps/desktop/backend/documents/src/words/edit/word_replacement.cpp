#include "velkora-documents/words/edit/word_replacement.hpp"

#include "velkora-expected/try.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-text/text.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/document_view.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-documents/services.hpp"
#include "velkora-documents/words/edit/text_edits.hpp"
#include "velkora-documents/words/scan/scan_corrections.hpp"

namespace velkora {
namespace {

using Answer = std::expected<Json, AppError>;
using Done = std::expected<void, AppError>;

// What the correction is about: the clicked word of page `page`, and the request.
struct Replacement {
    DocumentServices& services;
    OpenDocument& document;
    std::uint64_t page = 0;
    std::string_view text;
    const std::optional<std::string>& face;
    const TextStyle& style;

    const FontSet* fonts() const { return services.font_set.get(); }
};

// The PDF rebuilt from the log after a failed correction (a failed rewrite may have left it half
// changed). Answers the rebuild's error when that fails, else `failure`.
AppError rebuilt_after(const Replacement& r, AppError failure) {
    if (Done rebuilt = rebuild_document_pdf(r.document, r.fonts()); !rebuilt) return std::move(rebuilt.error());
    return failure;
}

// Where the edited word stands when its edit is made: its box corner and its baseline start.
struct WordPlace {
    double x = 0.0;
    double y = 0.0;
    pdf::Point origin;
};

WordPlace place_of(const pdf::PdfWord& word) { return {word.bbox.x0, word.bbox.y0, word.baseline_start}; }

// Rewrites digital word `index` and records it. Error: the rewrite's, nothing recorded.
Done replace_digital_word(const Replacement& r, std::uint64_t index, const WordPlace& place) {
    WordEdit edit;
    edit.text = std::string(r.text);
    edit.face = r.face;
    edit.page = page_identity(r.document, r.page);
    edit.word = index;
    edit.x = place.x;
    edit.y = place.y;
    edit.origin = place.origin;
    VELKORA_TRY(auto applied, apply_word_edit(*r.document.pdf, r.fonts(), edit, r.page));
    record_word_edit(r.services, r.document, std::move(edit), applied);
    return {};
}

// The word at `index` now: one of the page's own text layer goes to the layer correction, any
// other is a digital word.
Done replace_current_word(const Replacement& r, std::uint64_t index, const WordPlace& place) {
    auto words = pdf::page_words(*r.document.pdf, r.page);
    const std::vector<pdf::PdfWord> none;
    if (const pdf::PdfWord* layer_word = find_word_by_index(words ? *words : none, index))
        return words::replace_layer_word(r.services, r.document, *layer_word, r.text, r.face, r.style, place.x,
                                         place.y);
    return replace_digital_word(r, index, place);
}

// An earlier edit of the word is left out first: the word is corrected on the document as the
// log without that edit makes it, so that one word never carries two edits. The word is found
// again where that edit found it, and the new edit keeps its place, so that a chain of
// corrections stays one edit of the word as the source shows it.
Answer replace_content_word(const Replacement& r, const pdf::PdfWord& word) {
    const std::vector<const WordEdit*> edits = r.document.edits.word_edits();
    const auto earlier = find_last_of_word(edits, page_identity(r.document, r.page), word);
    if (!earlier) {
        if (Done done = replace_current_word(r, word.id, place_of(word)); !done)
            return std::unexpected(rebuilt_after(r, std::move(done.error())));
    } else {
        const WordEdit& before = *edits[*earlier];
        const WordPlace place{before.x, before.y, before.origin.value_or(word.baseline_start)};
        auto replaced = change_without_word_edit(r.document, before.sequence, r.fonts(), [&]() -> Done {
            const auto found = find_word_at_point(*r.document.pdf, r.page, place.x, place.y);
            if (!found) return std::unexpected(AppError::of(ErrorKind::WordLostAfterUndo));
            return replace_current_word(r, *found, place);
        });
        if (!replaced) return std::unexpected(std::move(replaced.error()));
    }
    ++r.document.revision;
    return document_view(r.services, r.document);
}

}  // namespace

std::expected<void, AppError> check_word_length(std::string_view text) {
    if (text.size() <= kMaxWordCharacters || text::code_point_count(text) <= kMaxWordCharacters) return {};
    return std::unexpected(AppError::of(ErrorKind::WordTooLong, kMaxWordCharacters));
}

Answer replace_word_in_document(DocumentServices& services, OpenDocument& document, std::uint64_t word_id,
                                std::string_view text, const std::optional<std::string>& face, const TextStyle& style) {
    VELKORA_TRY_VOID(check_word_length(text));
    const Replacement r{services, document, document.current_page, text, face, style};
    auto words = pdf::page_words(*document.pdf, r.page);
    if (!words) return std::unexpected(from_pdf_error(words.error()));
    if (word_id >= words->size())
        return words::replace_scan_word(services, document, word_id - words->size(), text, face, style);
    const pdf::PdfWord* word = nullptr;
    for (const pdf::PdfWord& candidate : *words) {
        if (candidate.id != word_id) continue;
        word = &candidate;
        break;
    }
    if (word == nullptr) return std::unexpected(AppError::of(ErrorKind::NoSuchWord, word_id));
    if (const auto printed = drawn_recognised_word(document.edits.word_edits(), page_identity(document, r.page), *word))
        return words::replace_scan_word(services, document, *printed, text, face, style);
    return replace_content_word(r, *word);
}

}  // namespace velkora
