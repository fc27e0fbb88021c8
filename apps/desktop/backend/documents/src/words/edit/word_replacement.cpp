#include "velkora/words/edit/word_replacement.hpp"

#include <cmath>

#include "velkora-pdf/page_words.hpp"
#include "velkora/documents/services.hpp"
#include "velkora/documents/document_view.hpp"
#include "velkora/documents/rebuild.hpp"
#include "velkora/documents/saving.hpp"
#include "velkora/words/edit/text_edits.hpp"
#include "velkora/documents/component_errors.hpp"
#include "velkora/words/scan/scan_corrections.hpp"

namespace velkora {
namespace {

using Answer = std::expected<Json, AppError>;
using Done = std::expected<void, AppError>;

// How near a clicked word must start to the recognised word an earlier scan edit printed over.
constexpr double kDrawnWordDistance = 2.0;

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

// The recognised word an earlier scan edit printed at the clicked word: the first such edit of
// the page, oldest first, whose old word starts within kDrawnWordDistance of the word and ends
// within the word's height of its top.
std::optional<std::uint64_t> drawn_recognised_word(const std::vector<WordEdit>& edits, std::uint64_t page,
                                                     const pdf::PdfWord& word) {
    const double height = word.bbox.y1 - word.bbox.y0;
    for (const WordEdit& edit : edits) {
        if (edit.page != page || !edit.scan || edit.scan->layer_word) continue;
        const ScanWord& old = edit.scan->old_word;
        if (std::abs(old.x0 - word.bbox.x0) < kDrawnWordDistance && std::abs(old.y1 - word.bbox.y1) < height)
            return edit.scan->index;
    }
    return std::nullopt;
}

// An earlier edit of the word, out of the stack while the new one is tried. Put back, it keeps
// its place and its sequence, so the replay order with page edits stays as it was.
struct TakenEdit {
    std::size_t position = 0;
    WordEdit edit;
};

void put_back(OpenDocument& document, std::optional<TakenEdit>& taken) {
    if (!taken) return;
    document.text_edits.insert(document.text_edits.begin() + static_cast<std::ptrdiff_t>(taken->position),
                               std::move(taken->edit));
    taken.reset();
}

// Takes the newest edit at (x, y) of the page out and rebuilds without it. None when there is
// no such edit. Error: the rebuild's, the edit back in place.
std::expected<std::optional<TakenEdit>, AppError> take_earlier_edit(const Replacement& r, double x, double y) {
    const auto position = find_last_at_position(r.document.text_edits, r.page, x, y);
    if (!position) return std::nullopt;
    auto at = r.document.text_edits.begin() + static_cast<std::ptrdiff_t>(*position);
    std::optional<TakenEdit> taken = TakenEdit{*position, std::move(*at)};
    r.document.text_edits.erase(at);
    if (Done rebuilt = rebuild_document_pdf(r.document, r.fonts()); !rebuilt) {
        put_back(r.document, taken);
        return std::unexpected(std::move(rebuilt.error()));
    }
    return taken;
}

// Steps after a failed correction: the earlier edit back, the PDF rebuilt from the stack (a
// failed rewrite may have left it half changed). Answers the rebuild's error when that fails,
// else `failure`.
AppError undo_failed_attempt(const Replacement& r, std::optional<TakenEdit>& taken, AppError failure) {
    put_back(r.document, taken);
    if (Done rebuilt = rebuild_document_pdf(r.document, r.fonts()); !rebuilt) return std::move(rebuilt.error());
    return failure;
}

// Rewrites digital word `index` and records it. Error: the rewrite's, nothing recorded.
Done replace_digital_word(const Replacement& r, std::uint64_t index, double x, double y) {
    WordEdit edit;
    edit.text = std::string(r.text);
    edit.face = r.face;
    edit.page = r.page;
    edit.word = index;
    edit.x = x;
    edit.y = y;
    auto applied = apply_word_edit(*r.document.pdf, r.fonts(), edit);
    if (!applied) return std::unexpected(std::move(applied.error()));
    record_word_edit(r.services, r.document, std::move(edit), *applied);
    return {};
}

// The word at `index` now: one of the page's own text layer goes to the layer correction, any
// other is a digital word.
Done replace_current_word(const Replacement& r, std::uint64_t index, double x, double y) {
    auto words = pdf::page_words(*r.document.pdf, r.page);
    const std::vector<pdf::PdfWord> none;
    if (const pdf::PdfWord* layer_word = find_word_by_index(words ? *words : none, index))
        return words::replace_layer_word(r.services, r.document, *layer_word, r.text, r.face, r.style, x, y);
    return replace_digital_word(r, index, x, y);
}

Answer replace_content_word(const Replacement& r, const pdf::PdfWord& word) {
    const double x = word.bbox.x0;
    const double y = word.bbox.y0;
    auto taken = take_earlier_edit(r, x, y);
    if (!taken) return std::unexpected(std::move(taken.error()));
    std::uint64_t index = word.id;
    if (*taken) {
        const auto found = find_word_at_point(*r.document.pdf, r.page, x, y);
        if (!found) return std::unexpected(undo_failed_attempt(r, *taken, AppError::of(ErrorKind::WordLostAfterUndo)));
        index = *found;
    }
    if (Done done = replace_current_word(r, index, x, y); !done)
        return std::unexpected(undo_failed_attempt(r, *taken, std::move(done.error())));
    ++r.document.revision;
    return document_view(r.services, r.document);
}

}  // namespace

Answer replace_word_in_document(DocumentServices& services, OpenDocument& document, std::uint64_t word_id,
                                std::string_view text, const std::optional<std::string>& face,
                                const TextStyle& style) {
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
    if (const auto printed = drawn_recognised_word(document.text_edits, r.page, *word))
        return words::replace_scan_word(services, document, *printed, text, face, style);
    return replace_content_word(r, *word);
}

}  // namespace velkora
