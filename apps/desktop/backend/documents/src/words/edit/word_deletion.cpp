#include "velkora-documents/words/edit/word_deletion.hpp"

#include <algorithm>
#include <functional>
#include <memory>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/page_overlay.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/word_rewrite.hpp"
#include "velkora-scanedit/line_neighbours.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/document_view.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-documents/services.hpp"
#include "velkora-documents/words/edit/text_edits.hpp"
#include "velkora-documents/words/edit/word_replacement.hpp"
#include "velkora-documents/words/scan/page_picture.hpp"

namespace velkora {
namespace {

using Done = std::expected<void, AppError>;

// One call's deletions on one page, which make one step of the edit log.
struct Deletion {
    DocumentServices& services;
    OpenDocument& document;
    std::uint64_t page = 0;
    pdf::PageEntry entry;     // in the frame of words::scan_edit_frame
    Step step;                // one edit per deleted word
    bool touched = false;     // the parsed PDF was changed
    std::size_t deleted = 0;  // words deleted, also once their step is recorded
    // The page words, by their ids when they went, that lost their text as prints of deleted
    // corrections: the ids after each of them are one lower since.
    std::vector<std::uint64_t> removed_prints;

    void add(WordEdit edit) {
        edit.page = page_identity(document, page);
        step.edits.push_back(std::move(edit));
        ++deleted;
    }
};

Done from_pdf(const std::expected<void, pdf::PdfError>& result) {
    if (!result) return std::unexpected(from_pdf_error(result.error()));
    return {};
}

Done remove_text(Deletion& run, std::uint64_t id) {
    run.touched = true;
    auto rewritten = pdf::rewrite_word(*run.document.pdf, run.page, id, std::nullopt, pdf::EditFont::own());
    if (!rewritten) return std::unexpected(from_pdf_error(rewritten.error()));
    return {};
}

// Paints the patch over the page, the op rotated by `angle`; the picture, cut from the page upright,
// stands unturned.
Done paint_patch(Deletion& run, const scanedit::ErasePatch& patch, double angle) {
    run.touched = true;
    pdf::OverlayOp op;
    op.shape = pdf::OverlayPicture{patch.patch, patch.patch_box, 0.0};
    op.box = patch.text_box;
    op.angle = angle;
    op.color = {patch.paper.r, patch.paper.g, patch.paper.b};
    return from_pdf(pdf::paint_page_overlay(*run.document.pdf, run.page, {op}));
}

pdf::PdfRect box_of(const pdf::PdfWord& word) { return {word.bbox.x0, word.bbox.y0, word.bbox.x1, word.bbox.y1}; }
pdf::PdfRect box_of(const ScanWord& word) { return {word.x0, word.y0, word.x1, word.y1}; }

// The erase-only edit of a word of a scan: its text gone, `old_word` for undo.
WordEdit erase_edit(std::uint64_t word, const scanedit::ErasePatch& patch, const ScanWord& old_word, bool layer_word) {
    ScanWordEdit print;
    print.old_text = old_word.text;
    print.cover = PatchCover{std::make_shared<const pdf::JpegImage>(patch.patch), patch.patch_box, 0.0};
    print.text_box = patch.text_box;
    print.paper = patch.paper;
    print.old_word = old_word;
    print.index = word;
    print.layer_word = layer_word;
    print.erase_only = true;
    WordEdit edit;
    edit.scan = std::move(print);
    edit.word = word;
    edit.x = old_word.x0;
    edit.y = old_word.y0;
    return edit;
}

// A word of the page's own text layer: its ink erased from the picture, its text removed.
Done erase_covered_word(Deletion& run, const std::vector<pdf::PdfWord>& words, const pdf::PdfWord& word) {
    std::vector<pdf::PdfRect> others;
    for (const pdf::PdfWord& other : words)
        if (other.id != word.id && !other.text.empty()) others.push_back(box_of(other));
    const pdf::PdfRect box = box_of(word);
    VELKORA_TRY(auto patch, words::erase_word_on_scan(run.services, run.document, run.entry, box, word.text,
                                                      scanedit::nearest_line_rects(run.entry, box, others)));
    if (Done done = remove_text(run, word.id); !done) return done;
    const double angle = words::layer_word_angle(word);
    if (Done done = paint_patch(run, patch, angle); !done) return done;
    const ScanWord old_word{word.text, box.x0, box.y0, box.x1, box.y1, angle, std::nullopt};
    run.add(erase_edit(word.id, patch, old_word, true));
    return {};
}

Done delete_content_word(Deletion& run, const std::vector<pdf::PdfWord>& words, std::uint64_t id) {
    const auto found = std::find_if(words.begin(), words.end(), [id](const pdf::PdfWord& w) { return w.id == id; });
    if (found == words.end()) return std::unexpected(AppError::of(ErrorKind::NoSuchWord, id));
    if (!found->editable)
        return std::unexpected(found->not_editable_reason
                                   ? AppError::of(ErrorKind::WordNotEditable, *found->not_editable_reason)
                                   : AppError::of(ErrorKind::WordNotDeletable));
    if (found->hidden) return erase_covered_word(run, words, *found);
    if (Done done = remove_text(run, id); !done) return done;
    WordEdit edit;
    edit.word = id;
    edit.x = found->bbox.x0;
    edit.y = found->bbox.y0;
    edit.deletion = true;
    run.add(std::move(edit));
    return {};
}

// The recognised word `index` of the page and the boxes of the page's other words that have
// text; none for a word already deleted. Error: stale results, no such word.
struct RecognisedTarget {
    ScanWord word;
    std::vector<pdf::PdfRect> others;
};
std::expected<std::optional<RecognisedTarget>, AppError> read_recognised(const Deletion& run, std::uint64_t index) {
    auto recognition = run.document.recognition->lock();
    if (recognition->generation != run.document.recognition_generation)
        return std::unexpected(AppError::of(ErrorKind::StaleRecognition));
    const auto page = recognition->finished_pages.find(run.page);
    if (page == recognition->finished_pages.end() || index >= page->second.size())
        return std::unexpected(AppError::of(ErrorKind::NoRecognisedWord));
    if (page->second[index].text.empty()) return std::nullopt;
    RecognisedTarget target{page->second[index], {}};
    for (std::size_t i = 0; i < page->second.size(); ++i)
        if (i != index && !page->second[i].text.empty()) target.others.push_back(box_of(page->second[i]));
    return target;
}

// Empties recognised word `index` of the page, which becomes `word` without its text, when the
// results still hold it.
void empty_recognised(Deletion& run, std::uint64_t index, const ScanWord& word) {
    auto recognition = run.document.recognition->lock();
    const auto page = recognition->finished_pages.find(run.page);
    if (page == recognition->finished_pages.end() || index >= page->second.size()) return;
    page->second[index] = word;
    page->second[index].text.clear();
}

// A corrected recognised word `word`: the text of the correction's print goes, and so does the
// recognised word's, while the correction's own cover goes on hiding the old ink, so that an undo
// gives back the correction and a second undo the old word. False when the page shows no print
// of the correction.
std::expected<bool, AppError> delete_correction(Deletion& run, std::uint64_t index, const ScanWord& word,
                                                const WordEdit& correction) {
    auto words = pdf::page_words(*run.document.pdf, run.page);
    if (!words) return std::unexpected(from_pdf_error(words.error()));
    const auto print = std::find_if(words->begin(), words->end(),
                                    [&](const pdf::PdfWord& w) { return is_print_of(correction, w); });
    if (print == words->end()) return false;
    if (Done done = remove_text(run, print->id); !done) return std::unexpected(std::move(done.error()));
    run.removed_prints.push_back(print->id);
    ScanWordEdit erase;
    erase.old_text = word.text;
    erase.text_box = box_of(word);
    erase.old_word = word;
    erase.index = index;
    erase.erase_only = true;
    erase.printed_word = print->id;
    WordEdit edit;
    edit.scan = std::move(erase);
    edit.word = index;
    edit.x = word.x0;
    edit.y = word.y0;
    empty_recognised(run, index, word);
    run.add(std::move(edit));
    return true;
}

Done delete_recognised_word(Deletion& run, std::uint64_t index) {
    VELKORA_TRY(auto target, read_recognised(run, index));
    if (!target) return {};
    const ScanWord& word = target->word;
    const WordEdit* correction = newest_recognised_word_edit(run.document.edits.word_edits(),
                                                             page_identity(run.document, run.page), index);
    if (correction != nullptr && !correction->scan->erase_only) {
        VELKORA_TRY(auto deleted, delete_correction(run, index, word, *correction));
        if (deleted) return {};
    }
    const pdf::PdfRect box = box_of(word);
    VELKORA_TRY(auto patch, words::erase_word_on_scan(run.services, run.document, run.entry, box, word.text,
                                                      scanedit::nearest_line_rects(run.entry, box, target->others)));
    if (Done done = paint_patch(run, patch, word.angle); !done) return done;
    empty_recognised(run, index, word);
    run.add(erase_edit(index, patch, word, false));
    return {};
}

// Content word `id` (as the page was before the deletion, now past the prints that went before it).
// Error: the page's words unreadable, or the word's own error.
Done delete_content_id(Deletion& run, std::uint64_t id) {
    for (const std::uint64_t removed : run.removed_prints) id -= removed < id ? 1 : 0;
    auto words = pdf::page_words(*run.document.pdf, run.page);
    if (!words) return std::unexpected(from_pdf_error(words.error()));
    return delete_content_word(run, *words, id);
}

// What one call deletes, worked out before anything is: recognised words by their index (a word
// a correction printed stands for the recognised word it corrects, as when it is replaced), and
// the page's other words by their id, each list highest first without repeats.
struct Targets {
    std::vector<std::uint64_t> recognised;
    std::vector<std::uint64_t> content;
};

void sort_highest_first(std::vector<std::uint64_t>& ids) {
    std::sort(ids.begin(), ids.end(), std::greater<>());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

Targets deletion_targets(const Deletion& run, const std::vector<pdf::PdfWord>& words,
                         const std::vector<std::uint64_t>& ids) {
    const std::vector<const WordEdit*> edits = run.document.edits.word_edits();
    const std::uint64_t page = page_identity(run.document, run.page);
    Targets targets;
    for (const std::uint64_t id : ids) {
        if (id >= words.size()) {
            targets.recognised.push_back(id - words.size());
            continue;
        }
        const auto word = std::find_if(words.begin(), words.end(), [id](const pdf::PdfWord& w) { return w.id == id; });
        const auto printed = word == words.end() ? std::nullopt : drawn_recognised_word(edits, page, *word);
        if (printed) targets.recognised.push_back(*printed);
        else targets.content.push_back(id);
    }
    sort_highest_first(targets.recognised);
    sort_highest_first(targets.content);
    return targets;
}

// Deletes the targets, recognised words first (their ids come after every content word), then the
// content words highest first, so that each id still names its word.
Done delete_targets(Deletion& run, const Targets& targets) {
    for (const std::uint64_t index : targets.recognised)
        if (Done done = delete_recognised_word(run, index); !done) return done;
    for (const std::uint64_t id : targets.content)
        if (Done done = delete_content_id(run, id); !done) return done;
    return {};
}

// The words deleted in one call go back with one undo.
void record_deleted(Deletion& run) {
    if (!run.step.edits.empty()) record_step(run.document, std::move(run.step));
}

// Deletes the targets on the document as it is. A failure stops at that word: the words deleted
// before it stay deleted, and a touched PDF is rebuilt from the log.
Done delete_in_place(Deletion& run, const Targets& targets) {
    Done done = delete_targets(run, targets);
    record_deleted(run);
    if (done || !run.touched) return done;
    if (Done rebuilt = rebuild_document_pdf(run.document, run.services.font_set.get()); !rebuilt) return rebuilt;
    return done;
}

}  // namespace

std::expected<Json, AppError> delete_words_in_document(DocumentServices& services, OpenDocument& document,
                                                       const std::vector<std::uint64_t>& ids) {
    const std::uint64_t page = document.current_page;
    auto entry = pdf::page_entry(*document.pdf, page);
    if (!entry) return std::unexpected(from_pdf_error(entry.error()));
    Deletion run{services, document, page, words::scan_edit_frame(*entry), {}, false, 0, {}};

    auto words = pdf::page_words(*document.pdf, page);
    if (!words) return std::unexpected(from_pdf_error(words.error()));
    const Targets targets = deletion_targets(run, *words, ids);
    Done done = delete_in_place(run, targets);
    if (!done) return std::unexpected(std::move(done.error()));
    const std::size_t deleted = run.deleted;
    ++document.revision;
    document.note = deleted == 1 ? std::string(kOneWordDeletedNote) : fmt::format("удалено слов: {}", deleted);
    log_line(*services.log_sink, fmt::format("удаление: стр. {} слов {}", page + 1, deleted));
    return document_view(services, document);
}

}  // namespace velkora
