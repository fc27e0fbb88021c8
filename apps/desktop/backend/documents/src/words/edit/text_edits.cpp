/*
 * Applies word edits to a PDF, records them as undo steps, and finds which edit a word on a page
 * belongs to. An edit without scan data rewrites the page's text; one with it goes to the scan
 * replay. The searches over edits run from the newest back, so the latest of several edits to one
 * word answers. They compare their page argument with the identity stored in the edit, whereas the
 * functions that take a PDF expect the page's present position.
 */
#include "velkora-documents/words/edit/text_edits.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/word_rewrite.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-documents/services.hpp"
#include "velkora-documents/words/scan/scan_replay.hpp"

namespace velkora {
namespace {

using Applied = std::expected<std::optional<FaceChoice>, AppError>;

// The font a digital word's new text is shown in, from the edit's face: none lets a face of the
// set stand in for missing letters, "same" keeps the word's own font, a name asks for that face
// (and is ignored without a font set).
std::expected<pdf::EditFont, AppError> edit_font(const FontSet* fonts, const std::optional<std::string>& face) {
    if (fonts == nullptr || (face && *face == kOwnFontFace)) return pdf::EditFont::own();
    if (!face) return pdf::EditFont::own_or_substitute(*fonts);
    const FontFace* given = font_by_name(*fonts, *face);
    if (given == nullptr) return std::unexpected(AppError::of(ErrorKind::NoSuchFace, *face));
    return pdf::EditFont::given(*given);
}

Applied apply_digital_edit(pdf::PdfDocument& doc, const FontSet* fonts, const WordEdit& edit, std::uint64_t page) {
    std::expected<std::optional<pdf::UsedFace>, pdf::PdfError> rewritten;
    if (edit.deletion) {
        // Absent text removes the word. The edit's face is not looked up on this path, so a
        // deletion cannot fail on an unknown face.
        rewritten = pdf::rewrite_word(doc, page, edit.word, std::nullopt, pdf::EditFont::own());
    } else {
        VELKORA_TRY(auto font, edit_font(fonts, edit.face));
        rewritten = pdf::check_word_edit(doc, page, edit.word, edit.text, font);
    }
    if (!rewritten) return std::unexpected(from_pdf_error(rewritten.error()));
    // An empty result is still a success: there is just no face to report.
    if (!*rewritten || edit.deletion) return std::nullopt;
    return FaceChoice{(*rewritten)->key, (*rewritten)->label};
}

}  // namespace

Applied apply_word_edit(pdf::PdfDocument& doc, const FontSet* fonts, const WordEdit& edit, std::uint64_t page) {
    if (!edit.scan) return apply_digital_edit(doc, fonts, edit, page);
    // The scan replay takes the font set by reference, so null has to stop here; even an
    // erase-only edit fails without a set.
    if (fonts == nullptr) return std::unexpected(AppError::of(ErrorKind::FontSetNotLoaded));
    return words::apply_scan_edit(doc, *fonts, edit, page);
}

// The edit gets a step of its own. The sequence number is read after the step is recorded, so it
// reflects this edit.
std::uint64_t push_word_edit(OpenDocument& document, WordEdit edit) {
    Step step;
    step.edits.push_back(std::move(edit));
    record_step(document, std::move(step));
    return document.edits.word_edit_sequence();
}

std::uint64_t record_word_edit(DocumentServices& services, OpenDocument& document, WordEdit edit,
                               const std::optional<FaceChoice>& outcome) {
    if (outcome) {
        document.note = fmt::format("подставлен шрифт {}", outcome->label);
        // The log names the page by its present position, counted from 1: position 4 is written as
        // 5. If the page is no longer found, its identity stands in.
        const std::uint64_t page = page_with_identity(document, edit.page).value_or(edit.page);
        log_line(*services.log_sink, fmt::format("правка: стр. {} слово {} набрано шрифтом {} ({})", page + 1,
                                                 edit.word, outcome->label, outcome->name));
    } else {
        // Otherwise a note from an earlier action would be shown with this edit.
        document.note.reset();
    }
    return push_word_edit(document, std::move(edit));
}

namespace {

// The limit is strict and is applied to each axis separately by the callers, so the accepted area
// is a square, not a circle.
bool near(double a, double b) { return std::abs(a - b) < kSameWordDistance; }

// The position of the newest edit on page `page` that `same` takes for the word's.
template <class Same>
std::optional<std::size_t> find_last_on_page(std::span<const WordEdit* const> edits, std::uint64_t page, Same&& same) {
    // The index is tested before it is lowered, so it never wraps below zero: three edits are
    // visited as 2, 1, 0, and an empty list skips the loop.
    for (std::size_t i = edits.size(); i-- > 0;)
        if (edits[i]->page == page && same(*edits[i])) return i;
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> find_last_at_position(std::span<const WordEdit* const> edits, std::uint64_t page, double x,
                                                 double y) {
    return find_last_on_page(edits, page, [&](const WordEdit& edit) { return near(edit.x, x) && near(edit.y, y); });
}

// The text must match exactly, but for the place it is enough that the word's centre lies in the
// printed box, edges included. A word from x = 10 to 30 has its centre at 20 and fits a box from 5
// to 25 on that axis, although its end sticks out.
bool is_print_of(const WordEdit& edit, const pdf::PdfWord& word) {
    if (!edit.scan || edit.scan->erase_only || !edit.scan->printed_box || word.text != edit.text) return false;
    const pdf::PdfRect& box = *edit.scan->printed_box;
    const double x = 0.5 * (word.bbox.x0 + word.bbox.x1), y = 0.5 * (word.bbox.y0 + word.bbox.y1);
    // The box corners may come in either order, hence the min and max on both axes.
    return x >= std::min(box.x0, box.x1) && x <= std::max(box.x0, box.x1) && y >= std::min(box.y0, box.y1) &&
           y <= std::max(box.y0, box.y1);
}

// An edit matches by the corner of the word's box, by the start of its baseline, or as the print
// of a correction. All three are tried on one edit before the next older one, so a newer print
// wins over an older match by position.
std::optional<std::size_t> find_last_of_word(std::span<const WordEdit* const> edits, std::uint64_t page,
                                             const pdf::PdfWord& word) {
    const pdf::Point start = word.baseline_start;
    return find_last_on_page(edits, page, [&](const WordEdit& edit) {
        if (near(edit.x, word.bbox.x0) && near(edit.y, word.bbox.y0)) return true;
        if (edit.origin && near(edit.origin->x, start.x) && near(edit.origin->y, start.y)) return true;
        return is_print_of(edit, word);
    });
}

const WordEdit* newest_recognised_word_edit(std::span<const WordEdit* const> edits, std::uint64_t page,
                                            std::uint64_t index) {
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
        const WordEdit& found = **edit;
        // Layer words are skipped because their index is a content word id, which may equal the
        // index of a recognised word. Erase-only edits do count, so a caller that wants a printed
        // correction must check erase_only itself.
        if (found.page == page && found.scan && !found.scan->layer_word && found.scan->index == index) return &found;
    }
    return nullptr;
}

// Leads from a content word that a correction printed back to the index of the recognised word it
// corrects; none when the word is not such a print.
std::optional<std::uint64_t> drawn_recognised_word(std::span<const WordEdit* const> edits, std::uint64_t page,
                                                   const pdf::PdfWord& word) {
    const auto found = find_last_on_page(edits, page, [&](const WordEdit& edit) {
        return edit.scan && !edit.scan->layer_word && is_print_of(edit, word);
    });
    if (!found) return std::nullopt;
    return edits[*found]->scan->index;
}

// A matching id is not enough: the word must also be hidden and editable. The pointer leads into
// `words` and lasts only as long as that vector is left unchanged.
const pdf::PdfWord* find_word_by_index(const std::vector<pdf::PdfWord>& words, std::uint64_t index) {
    for (const pdf::PdfWord& word : words)
        if (word.id == index && word.hidden && word.editable) return &word;
    return nullptr;
}

// Reads the words afresh, since ids can shift once another word loses its text. The first word
// whose box corner is near the point wins, and unreadable words give the same empty answer as no
// match.
std::optional<std::uint64_t> find_word_at_point(const pdf::PdfDocument& doc, std::uint64_t page, double x, double y) {
    auto words = pdf::page_words(doc, page);
    if (!words) return std::nullopt;
    for (const pdf::PdfWord& word : *words)
        if (near(word.bbox.x0, x) && near(word.bbox.y0, y)) return word.id;
    return std::nullopt;
}

}  // namespace velkora
