/*
 * Prints a new word over an old one on a scanned page and records the change as an edit. Both
 * entry points follow one path: check that the new text is a single word, build a request from the
 * old word and its neighbours, plan the print, draw it on the parsed PDF, then push a WordEdit.
 * One takes its old word from the recognition results, the other from the page's text layer, where
 * the old word is removed before the print. Drawing comes before recording, so a failed print
 * leaves no edit in the log.
 */
#include "velkora-documents/words/scan/scan_corrections.hpp"

#include <memory>
#include <vector>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/word_rewrite.hpp"
#include "velkora-scanedit/line_neighbours.hpp"
#include "velkora-text/text.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/document_view.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-documents/services.hpp"
#include "velkora-documents/words/edit/text_edits.hpp"
#include "velkora-documents/words/scan/page_picture.hpp"
#include "velkora-documents/words/scan/scan_replay.hpp"

namespace velkora::words {
namespace {

using Done = std::expected<void, AppError>;

// Both kinds of word become one rectangle type, so requests and neighbour lists are built alike
// for recognised words and layer words.
pdf::PdfRect box_of(const ScanWord& word) { return {word.x0, word.y0, word.x1, word.y1}; }
pdf::PdfRect box_of(const pdf::PdfWord& word) { return {word.bbox.x0, word.bbox.y0, word.bbox.x1, word.bbox.y1}; }

// Drops the value of a successful rebuild and passes on the error, since the caller needs to know
// no more than whether it worked.
Done rebuild(OpenDocument& document, const DocumentServices& services) {
    if (auto rebuilt = rebuild_document_pdf(document, services.font_set.get()); !rebuilt)
        return std::unexpected(AppError(std::move(rebuilt.error())));
    return {};
}

// The print of a plan, the old word and its index kept for undo. The patch was cut from the page
// upright (scan_edit_frame): it stands unturned.
ScanWordEdit scan_word_edit(scanedit::ScanWordPlan plan, ScanWord old_word, std::uint64_t index, bool layer_word,
                            const TextStyle& style) {
    // The plan is taken by value and its face, text and patch are moved out. A caller that passes
    // it with std::move must read what it still needs, such as the similarity, before the call.
    ScanWordEdit print;
    print.size = plan.font_size;
    print.descent = plan.descent;
    print.face = std::move(plan.face);
    print.old_text = std::move(plan.text);
    // With a patch, the old word is hidden under that picture in the patch's own box. Without one,
    // a filled box hides it, painted in the paper colour kept below.
    if (plan.patch) {
        print.cover = PatchCover{std::make_shared<const pdf::JpegImage>(std::move(*plan.patch)), plan.patch_box, 0.0};
    } else {
        print.cover = FilledCover{};
    }
    print.text_box = plan.text_box;
    print.paper = plan.paper;
    print.ink = plan.ink;
    print.look_bounds = plan.look_bounds;
    // The word as it was before the print stays with the edit, so a later correction of the same
    // word can start from it again.
    print.old_word = std::move(old_word);
    // The meaning of the index follows layer_word: a position in the recognition results when
    // false, the id of a word in the page's text layer when true.
    print.index = index;
    print.layer_word = layer_word;
    print.underline = style.underline;
    print.strike = style.strike;
    return print;
}

// The similarity is a fraction shown as a whole percentage: 0.874 becomes "87 %". Without a value
// the text names the font alone.
std::string likeness_text(const std::optional<double>& similarity, std::string_view label, std::string_view with) {
    if (!similarity) return fmt::format("напечатано шрифтом {}", label);
    return fmt::format("напечатано шрифтом {}, {} {:.0f} %", label, with, *similarity * 100);
}

// The recognised word `index` of page `page` as the results hold it. Errors: results of another
// run, no such word.
std::expected<ScanWord, AppError> read_scan_word(OpenDocument& document, std::uint64_t page, std::uint64_t index) {
    // The lock lasts until the return, and the word is returned as a copy, so the caller can use
    // it after the results are unlocked.
    auto recognition = document.recognition->lock();
    // An index belongs to one recognition run. After another run the same number could mean a
    // different word, so the generation is compared before the lookup.
    if (recognition->generation != document.recognition_generation)
        return std::unexpected(AppError::of(ErrorKind::StaleRecognition));
    const auto words = recognition->finished_pages.find(page);
    // A page that has no finished results and an index at or past the end give the same error:
    // with 5 words, index 5 is refused.
    if (words == recognition->finished_pages.end() || index >= words->second.size())
        return std::unexpected(AppError::of(ErrorKind::NoRecognisedWord));
    return words->second[index];
}

// Sets recognised word `index` of the page to `word`, when the results still hold it.
void store_scan_word(OpenDocument& document, std::uint64_t page, std::uint64_t index, const ScanWord& word) {
    // The lock was released after the word was read, so the page and the index are checked again
    // here.
    auto recognition = document.recognition->lock();
    const auto words = recognition->finished_pages.find(page);
    if (words != recognition->finished_pages.end() && index < words->second.size()) words->second[index] = word;
}

// The page's other recognised words that still have text.
std::vector<scanedit::BoxedWord> other_scan_words(OpenDocument& document, std::uint64_t page, std::uint64_t index) {
    // The neighbours are copied out under the lock, which is released before the slower work of
    // planning starts.
    std::vector<scanedit::BoxedWord> others;
    auto recognition = document.recognition->lock();
    const auto words = recognition->finished_pages.find(page);
    if (words == recognition->finished_pages.end()) return others;
    // The word itself is left out by index and not by spelling, so a second word with the same
    // text still counts as a neighbour.
    for (std::size_t i = 0; i < words->second.size(); ++i)
        if (i != index && !words->second[i].text.empty())
            others.push_back({box_of(words->second[i]), words->second[i].text});
    return others;
}

// A correction of recognised word `index` of the current page, step by step.
struct ScanCorrection {
    // The references are not owned: services, document, face and style must outlive the
    // correction, which lives within one call of replace_scan_word.
    DocumentServices& services;
    OpenDocument& document;
    std::uint64_t page = 0;
    std::uint64_t index = 0;
    std::string word;  // the new word
    const std::optional<std::string>& face;
    const TextStyle& style;
    // Tells the caller whether a failure needs a rebuild: it stays false when planning fails,
    // because nothing has been drawn by then.
    bool touched = false;  // the parsed PDF was drawn on

    // What one print over the old word left: its record, the plan's likeness and the box the
    // new word was printed in.
    struct Printed {
        ScanWordEdit print;
        std::optional<double> similarity;
        pdf::PdfRect box;
    };

    // Plans the print over the old word `old` and draws it on the page.
    std::expected<Printed, AppError> print(const ScanWord& old) {
        // Page lookup and planning come first, and the drawing is the last step that can fail.
        auto entry = pdf::page_entry(*document.pdf, page);
        if (!entry) return std::unexpected(from_pdf_error(entry.error()));
        const pdf::PageEntry frame = scan_edit_frame(*entry);
        const pdf::PdfRect box = box_of(old);
        const scanedit::ScanWordRequest request = scan_word_request(frame, other_scan_words(document, page, index), box,
                                                                    old.angle, old.text, word, style, face);
        VELKORA_TRY(auto plan, plan_word_on_scan(services, document, frame, request));
        // Read before the plan is moved into the record on the next line.
        const std::optional<double> similarity = plan.similarity;
        ScanWordEdit print = scan_word_edit(std::move(plan), old, index, false, style);
        // Set before the drawing call and not after it, so that a print that fails halfway also
        // counts as drawn.
        touched = true;
        auto printed = pdf::replace_text_on_page(*document.pdf, page, {scan_text_replacement(print, word)},
                                                 *services.font_set);
        if (!printed) return std::unexpected(from_pdf_error(printed.error()));
        // When the printer reports no box, the old word's box stands in, so the corrected word has
        // a place in any case.
        const pdf::PdfRect drawn = printed->empty() ? box : printed->front();
        print.printed_box = drawn;
        return Printed{std::move(print), similarity, drawn};
    }

    // Prints over `old`, keeps the corrected word with the recognition results, sets the note,
    // logs and records the edit. Error: that of the print; nothing is kept then.
    Done print_and_record(const ScanWord& old);
};

// The print goes first because it is the step that can fail. The recognition results, the note,
// the log and the edit follow once it has succeeded.
Done ScanCorrection::print_and_record(const ScanWord& old) {
    VELKORA_TRY(auto printed, print(old));
    const pdf::PdfRect& box = printed.box;
    // This refers into printed.print, so each use of the name must come before that record is
    // moved into the edit.
    const std::string& face_name = printed.print.face;

    // Starting from a copy keeps the angle and whatever else the old word carries. Text, box and
    // face are replaced.
    ScanWord corrected = old;
    corrected.text = word;
    corrected.x0 = box.x0, corrected.y0 = box.y0, corrected.x1 = box.x1, corrected.y1 = box.y1;
    corrected.face = face_name;
    store_scan_word(document, page, index, corrected);

    const std::string label = face_label(*services.font_set, face_name);
    document.note = likeness_text(printed.similarity, label, "сходство с оригиналом");
    // Pages count from zero in the code and from one in the log: page 0 is logged as 1. The word
    // index is logged as it is.
    log_line(*services.log_sink,
             fmt::format("правка скана: стр. {} слово {} напечатано шрифтом {}", page + 1, index, label));

    WordEdit edit;
    edit.text = word;
    edit.face = face_name;
    // The page is stored through page_identity, the same key by which replace_scan_word looks for
    // an earlier correction.
    edit.page = page_identity(document, page);
    edit.word = index;
    // The position is the corner of the old word's box, not that of the new print.
    edit.x = old.x0;
    edit.y = old.y0;
    edit.scan = std::move(printed.print);
    push_word_edit(document, std::move(edit));
    return {};
}

}  // namespace

// White space around the word is dropped and white space inside it is refused: " dog " gives
// "dog", while "two dogs", an empty text and a blank one give the error.
std::expected<std::string, AppError> single_word(std::string_view text) {
    const std::string_view word = text::trim_white_space(text);
    if (word.empty() || text::split_at_white_space(word).size() != 1)
        return std::unexpected(AppError::of(ErrorKind::OneWordWithoutSpaces));
    return std::string(word);
}

// Font set, text and index are checked before anything is drawn. An earlier correction of the same
// word is replaced and not printed over: after "cat" became "cot", a change to "cut" is printed
// over "cat".
std::expected<Json, AppError> replace_scan_word(DocumentServices& services, OpenDocument& document, std::uint64_t index,
                                                std::string_view text, const std::optional<std::string>& face,
                                                const TextStyle& style) {
    if (!services.font_set) return std::unexpected(AppError::of(ErrorKind::FontSetNotLoaded));
    VELKORA_TRY(auto word, single_word(text));
    const std::uint64_t page = document.current_page;
    // Read even when an earlier correction exists, because this is what refuses stale results and
    // a wrong index. The value itself serves the first correction.
    VELKORA_TRY(auto current, read_scan_word(document, page, index));

    ScanCorrection correction{services, document, page, index, std::move(word), face, style};
    if (const WordEdit* earlier = newest_recognised_word_edit(document.edits.word_edits(),
                                                              page_identity(document, page), index)) {
        // Printed on the document as the log without the earlier correction makes it.
        const ScanWord old = earlier->scan->old_word;
        // The old word was copied out above because the earlier edit lives in the log that this
        // call works on. The new print runs as the callback, on the document without that edit.
        VELKORA_TRY_VOID(change_without_word_edit(document, earlier->sequence, services.font_set.get(),
                                                  [&] { return correction.print_and_record(old); }));
    } else if (Done printed = correction.print_and_record(current); !printed) {
        // A failed first correction is wiped off by a rebuild if drawing had begun. If the rebuild
        // fails too, its error is returned in place of the print's.
        if (correction.touched)
            if (Done done = rebuild(document, services); !done) return std::unexpected(std::move(done.error()));
        return std::unexpected(std::move(printed.error()));
    }
    // Reached after success in either branch, so a failed correction does not raise the revision.
    ++document.revision;
    return document_view(services, document);
}

// Text, plan and face are settled before the layer word is removed, so an error in any of them
// comes while the page still has its word.
std::expected<void, AppError> replace_layer_word(DocumentServices& services, OpenDocument& document,
                                                 const pdf::PdfWord& word, std::string_view text,
                                                 const std::optional<std::string>& face, const TextStyle& style,
                                                 double x, double y) {
    if (!services.font_set) return std::unexpected(AppError::of(ErrorKind::FontSetNotLoaded));
    VELKORA_TRY(auto new_word, single_word(text));
    const std::uint64_t page = document.current_page;
    auto entry = pdf::page_entry(*document.pdf, page);
    if (!entry) return std::unexpected(from_pdf_error(entry.error()));
    const pdf::PageEntry frame = scan_edit_frame(*entry);

    std::vector<scanedit::BoxedWord> others;
    // If the words of the page cannot be read, the plan is made without neighbours and the
    // correction goes on.
    if (auto words = pdf::page_words(*document.pdf, page))
        for (const pdf::PdfWord& other : *words)
            if (other.id != word.id && !other.text.empty()) others.push_back({box_of(other), other.text});
    const pdf::PdfRect box = box_of(word);
    const double angle = layer_word_angle(word);
    const scanedit::ScanWordRequest request = scan_word_request(frame, others, box, angle, word.text, new_word, style,
                                                                face);
    VELKORA_TRY(auto plan, plan_word_on_scan(services, document, frame, request));

    // The pointer leads into the font set and not into the plan, so its label can still be read
    // when the plan has been moved away.
    const FontFace* chosen = font_by_name(*services.font_set, plan.face);
    if (chosen == nullptr) return std::unexpected(AppError::of(ErrorKind::NoSuchFace, plan.face));
    // The print takes the layer word's place: the layer keeps no second copy of the word.
    auto removed = pdf::rewrite_word(*document.pdf, page, word.id, std::nullopt, pdf::EditFont::own());
    if (!removed) return std::unexpected(from_pdf_error(removed.error()));

    // The old word takes its box from the plan's text box, not from the layer word's own bounds,
    // and has no face.
    const ScanWord old_word{word.text, plan.text_box.x0, plan.text_box.y0, plan.text_box.x1, plan.text_box.y1,
                            angle,     std::nullopt};
    const std::string label = chosen->label;
    const std::optional<double> similarity = plan.similarity;
    WordEdit edit;
    edit.text = new_word;
    edit.face = plan.face;
    edit.page = page_identity(document, page);
    edit.word = word.id;
    edit.x = x;
    edit.y = y;
    // The flag marks edit.word as a layer word id, which makes apply_scan_edit remove that word
    // before it prints.
    edit.scan = scan_word_edit(std::move(plan), old_word, word.id, true, style);
    // Drawn from the finished record through scan_text_replacement, the same route that
    // apply_scan_edit takes.
    auto printed = pdf::replace_text_on_page(*document.pdf, page, {scan_text_replacement(*edit.scan, edit.text)},
                                             *services.font_set);
    if (!printed) return std::unexpected(from_pdf_error(printed.error()));
    if (!printed->empty()) edit.scan->printed_box = printed->front();

    document.note = "слово слоя: " + likeness_text(similarity, label, "сходство");
    log_line(*services.log_sink, fmt::format("правка слоя: стр. {} слово {} ({}) напечатано шрифтом {}", page + 1,
                                             word.id, word.font_key, label));
    push_word_edit(document, std::move(edit));
    return {};
}

}  // namespace velkora::words
