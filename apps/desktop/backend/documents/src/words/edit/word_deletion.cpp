#include "velkora/words/edit/word_deletion.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "velkora-pdf/page_overlay.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/word_rewrite.hpp"
#include "velkora-scanedit/line_neighbours.hpp"
#include "velkora/documents/document_view.hpp"
#include "velkora/documents/open_document.hpp"
#include "velkora/documents/services.hpp"
#include "velkora/documents/component_errors.hpp"
#include "velkora/words/edit/text_edits.hpp"
#include "velkora/words/edit/word_replacement.hpp"
#include "velkora/words/scan/page_picture.hpp"

namespace velkora {
namespace {

using Done = std::expected<void, AppError>;

// One call's deletions on one page, which make one step of the edit log.
struct Deletion {
    DocumentServices& services;
    OpenDocument& document;
    std::uint64_t page = 0;
    pdf::PageEntry entry;
    Step step;             // one edit per deleted word
    bool touched = false;  // the parsed PDF was changed

    std::size_t deleted() const { return step.edits.size(); }
    void add(WordEdit edit) {
        edit.page = page_identity(document, page);
        step.edits.push_back(std::move(edit));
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

// Paints the patch over the page, rotated by `angle`.
Done paint_patch(Deletion& run, const scanedit::ErasePatch& patch, double angle) {
    run.touched = true;
    pdf::OverlayOp op;
    op.shape = pdf::OverlayPicture{patch.patch, patch.patch_box};
    op.box = patch.text_box;
    op.angle = angle;
    op.color = {patch.paper.r, patch.paper.g, patch.paper.b};
    return from_pdf(pdf::paint_page_overlay(*run.document.pdf, run.page, {op}));
}

pdf::PdfRect box_of(const pdf::PdfWord& word) { return {word.bbox.x0, word.bbox.y0, word.bbox.x1, word.bbox.y1}; }
pdf::PdfRect box_of(const ScanWord& word) { return {word.x0, word.y0, word.x1, word.y1}; }

// The erase-only edit of a word of a scan: its text gone, `old_word` for undo.
WordEdit erase_edit(std::uint64_t word, const scanedit::ErasePatch& patch, const ScanWord& old_word,
                    bool layer_word) {
    ScanWordEdit print;
    print.old_text = old_word.text;
    print.cover = PatchCover{std::make_shared<const pdf::JpegImage>(patch.patch), patch.patch_box};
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
    auto patch = words::erase_word_on_scan(run.services, run.document, run.entry, box, word.text,
                                               scanedit::nearest_line_rects(run.entry, box, others));
    if (!patch) return std::unexpected(std::move(patch.error()));
    if (Done done = remove_text(run, word.id); !done) return done;
    const double rotation = run.entry.rotate;
    if (Done done = paint_patch(run, *patch, rotation); !done) return done;
    const ScanWord old_word{word.text, box.x0, box.y0, box.x1, box.y1, rotation, std::nullopt};
    run.add(erase_edit(word.id, *patch, old_word, true));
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
std::expected<std::optional<RecognisedTarget>, AppError> read_recognised(const Deletion& run,
                                                                        std::uint64_t index) {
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

Done delete_recognised_word(Deletion& run, std::uint64_t index) {
    auto target = read_recognised(run, index);
    if (!target) return std::unexpected(std::move(target.error()));
    if (!*target) return {};
    const ScanWord& word = (*target)->word;
    const pdf::PdfRect box = box_of(word);
    auto patch = words::erase_word_on_scan(run.services, run.document, run.entry, box, word.text,
                                               scanedit::nearest_line_rects(run.entry, box, (*target)->others));
    if (!patch) return std::unexpected(std::move(patch.error()));
    if (Done done = paint_patch(run, *patch, word.angle); !done) return done;
    {
        auto recognition = run.document.recognition->lock();
        const auto page = recognition->finished_pages.find(run.page);
        if (page != recognition->finished_pages.end() && index < page->second.size())
            page->second[index].text.clear();
    }
    run.add(erase_edit(index, *patch, word, false));
    return {};
}

// Word `id` as the page is now. Error: the page's words unreadable, or the word's own error.
Done delete_one(Deletion& run, std::uint64_t id) {
    auto words = pdf::page_words(*run.document.pdf, run.page);
    if (!words) return std::unexpected(from_pdf_error(words.error()));
    if (id < words->size()) return delete_content_word(run, *words, id);
    return delete_recognised_word(run, id - words->size());
}

// The words deleted in one call go back with one undo.
void record_deleted(Deletion& run) {
    if (run.deleted() > 0) record_step(run.document, std::move(run.step));
}

}  // namespace

std::expected<Json, AppError> delete_words_in_document(DocumentServices& services, OpenDocument& document,
                                                       const std::vector<std::uint64_t>& ids) {
    const std::uint64_t page = document.current_page;
    auto entry = pdf::page_entry(*document.pdf, page);
    if (!entry) return std::unexpected(from_pdf_error(entry.error()));
    Deletion run{services, document, page, *entry, {}};

    std::vector<std::uint64_t> order = ids;
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    for (auto id = order.rbegin(); id != order.rend(); ++id) {
        if (Done done = delete_one(run, *id); !done) {
            record_deleted(run);
            if (!run.touched) return std::unexpected(std::move(done.error()));
            if (Done rebuilt = rebuild_document_pdf(document, services.font_set.get()); !rebuilt)
                return std::unexpected(std::move(rebuilt.error()));
            return std::unexpected(std::move(done.error()));
        }
    }
    const std::size_t deleted = run.deleted();
    record_deleted(run);
    ++document.revision;
    document.note = deleted == 1 ? std::string(kOneWordDeletedNote) : fmt::format("удалено слов: {}", deleted);
    log_line(*services.log_sink, fmt::format("удаление: стр. {} слов {}", page + 1, deleted));
    return document_view(services, document);
}

}  // namespace velkora
