#include "velkora-documents/words/layer/page_word_layer.hpp"

#include <algorithm>
#include <chrono>
#include <string_view>

#include <fmt/format.h>

#include "velkora-pdf/page_geometry.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/text_turn.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-documents/services.hpp"
#include "velkora-documents/words/edit/text_edits.hpp"
#include "velkora-documents/words/layer/word_style.hpp"

namespace velkora {
namespace {

// The direction on the page as shown of text of `turn`, in the degrees of a word's angle
// (counter-clockwise, −180 to 180): text running down a turned page is at −90.
double turn_angle(pdf::Turn turn) { return turn > 180 ? static_cast<double>(turn) - 360.0 : static_cast<double>(turn); }

void place_box(PageWord& word, const pdf::PageEntry& entry, const pdf::PdfRect& box) {
    const pdf::PdfRect view = pdf::page_box_to_view(entry, box);
    word.x = view.x0;
    word.y = view.y0;
    word.w = view.x1 - view.x0;
    word.h = view.y1 - view.y0;
}

// The name of the word's font as the file gives it, without a subset tag ("ABCDEF+"): what a
// person knows the font by, never the page's resource key.
std::string shown_font_name(std::string_view name) {
    const bool tagged = name.size() > 7 && name[6] == '+' &&
                        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
    if (tagged) name.remove_prefix(7);
    return std::string(name);
}

PageWord content_word(const pdf::PdfWord& source, const pdf::PageEntry& entry, bool fonts_loaded,
                      const PageEditStyles& styles) {
    PageWord word;
    word.id = source.id;
    word.text = source.text;
    place_box(word, entry, pdf::PdfRect{source.bbox.x0, source.bbox.y0, source.bbox.x1, source.bbox.y1});
    // A covered word is edited by printing over the picture, which needs the font set.
    word.editable = source.editable && (!source.hidden || fonts_loaded);
    if (source.not_editable_reason) word.why_not = *source.not_editable_reason;
    else if (source.hidden && !fonts_loaded) word.why_not = std::string(kCoveredWordNeedsFontsText);
    word.font = shown_font_name(source.font_name);
    word.ocr = false;
    word.covered = source.hidden;
    word.layer = source.invisible;
    word.style = styles.layer_word_style(source.bbox.x0, source.bbox.y0);
    word.turn = pdf::shown_text_turn(entry, source);
    // The view draws the word, and its editor, along this direction: on a turned page the text
    // runs across the page, not level with it.
    word.angle = turn_angle(word.turn);
    return word;
}

PageWord recognised_word(const RecognizedWord& source, std::size_t position, std::uint64_t first_id,
                         const pdf::PageEntry& entry, const FontSet* fonts, const PageEditStyles& styles) {
    PageWord word;
    word.id = first_id + position;
    word.text = source.text;
    place_box(word, entry, pdf::PdfRect{source.x0, source.y0, source.x1, source.y1});
    word.editable = fonts != nullptr && !source.text.empty();
    if (source.text.empty()) word.why_not = std::string(kDeletedWordText);
    else if (fonts == nullptr) word.why_not = std::string(kRecognisedWordNeedsFontsText);
    const FontFace* face = fonts != nullptr && source.face ? font_by_name(*fonts, *source.face) : nullptr;
    word.font = face != nullptr ? face->postscript_name : std::string(kRecognitionFontName);
    word.ocr = true;
    word.covered = false;
    word.angle = source.angle - static_cast<double>(entry.rotate);
    word.style = styles.recognised_word_style(position);
    word.turn = pdf::shown_text_turn(entry, source.angle);
    return word;
}

// Appends the page's recognised words, with ids from `first_id` on, while the recognition state
// carries the document's generation; only a page with such words waits for the font set. Takes and releases the
// recognition lock.
void append_recognised_words(PageWordLayer& layer, std::uint64_t first_id, const OpenDocument& document,
                             std::uint64_t page, const pdf::PageEntry& entry, const AwaitedEngine<FontSet>& font_set,
                             const PageEditStyles& styles) {
    auto recognition = document.recognition->lock();
    if (recognition->generation != document.recognition_generation) return;
    const auto found = recognition->finished_pages.find(page);
    if (found == recognition->finished_pages.end()) return;
    const FontSet* fonts = font_set.get();
    layer.words.reserve(layer.words.size() + found->second.size());
    for (std::size_t j = 0; j < found->second.size(); ++j)
        layer.words.push_back(recognised_word(found->second[j], j, first_id, entry, fonts, styles));
}

// The corrections of recognised words of the page that printed a word: the recognised word stands
// for its print, which the layer leaves out, so that the page answers each corrected word once.
std::vector<const WordEdit*> recognised_word_prints(const OpenDocument& document, std::uint64_t page) {
    std::vector<const WordEdit*> prints;
    const std::uint64_t identity = page_identity(document, page);
    for (const WordEdit* edit : document.edits.word_edits())
        if (edit->page == identity && edit->scan && !edit->scan->layer_word && edit->scan->printed_box)
            prints.push_back(edit);
    return prints;
}

bool prints_of(const std::vector<const WordEdit*>& prints, const pdf::PdfWord& word) {
    return std::any_of(prints.begin(), prints.end(), [&](const WordEdit* edit) { return is_print_of(*edit, word); });
}

// Whether the font set is (or will be) there. Exactly one of the set and its failure is present,
// and while the set is still loading its failure is told first, once the first face is read.
bool font_set_loads(const DocumentServices& services) {
    if (services.font_set.ready()) return services.font_set != nullptr;
    return !services.fonts_error.get().has_value();
}

}  // namespace

PageWordLayer page_word_layer(const DocumentServices& services, const OpenDocument& document, std::uint64_t page) {
    if (page >= document.page_count()) return PageWordLayer{{}, std::string(kNoPageText)};
    const pdf::PageEntry& entry = document.pdf->pages[page];
    const bool fonts_loaded = font_set_loads(services);
    const PageEditStyles styles(document.edits.word_edits(), page_identity(document, page));

    const std::vector<const WordEdit*> prints = recognised_word_prints(document, page);
    PageWordLayer layer;
    const auto content = pdf::shared_page_words(*document.pdf, page);
    if (content) {
        layer.words.reserve((*content)->size());
        for (const pdf::PdfWord& word : **content)
            if (!prints_of(prints, word)) layer.words.push_back(content_word(word, entry, fonts_loaded, styles));
    } else {
        layer.error = pdf::pdf_error_to_string(content.error());
    }
    // The ids of recognised words follow those of every content word, the prints left out included.
    const std::uint64_t first_id = content ? (*content)->size() : 0;
    append_recognised_words(layer, first_id, document, page, entry, services.font_set, styles);
    return layer;
}

std::expected<PageRender, AppError> page_words_for_render(const DocumentServices& services,
                                                          const OpenDocument& document, std::uint64_t page) {
    if (page >= document.page_count()) return std::unexpected(no_such_page(page));
    const pdf::PageSize size = pdf::page_box_size(document.pdf->pages[page]);
    const auto start = std::chrono::steady_clock::now();
    PageWordLayer layer = page_word_layer(services, document, page);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > kSlowWordLayerMilliseconds)
        log_line(*services.log_sink, fmt::format("медленно: слова страницы {} за {} мс", page + 1, elapsed));
    return PageRender{page, size.width, size.height, std::move(layer.words), std::move(layer.error)};
}

}  // namespace velkora
