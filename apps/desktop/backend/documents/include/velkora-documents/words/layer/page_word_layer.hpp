#pragma once
// The word layer of a page: every word the user interface can show, select, search, correct or
// delete, built afresh on every call from two sources. First the words of the page's content
// stream (pdf::page_words), with ids 0 to n - 1 in content order; then, while the document's
// recognition state carries the document's recognition generation, the recognised words of the
// page, with ids n + j for the word at position j of the page's results. A deleted recognised
// word stays in place with an empty text, so that the ids after it do not move. The editing
// commands rebuild the same numbering from the same sources.
//
// Boxes are in the page's view frame: points from the lower-left corner of the page's visible
// box, its rotation applied, y upwards (pdf::page_box_to_view).
//
// Threads: the caller holds the document's lock for the whole call; the document's recognition
// lock is taken inside, after the content words were read, and released before returning.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/words/layer/page_render.hpp"
#include "velkora-documents/words/layer/page_word.hpp"

namespace velkora {

struct DocumentServices;
struct OpenDocument;

// Why a word or a page cannot be used.
inline constexpr std::string_view kNoPageText = "страницы нет";
inline constexpr std::string_view kCoveredWordNeedsFontsText =
    "набор шрифтов не загружен, слово под картинкой не напечатать";
inline constexpr std::string_view kRecognisedWordNeedsFontsText =
    "набор шрифтов не загружен, распознанное слово не напечатать";
inline constexpr std::string_view kDeletedWordText = "слово удалено";
// The font of a recognised word that no face of the font set printed.
inline constexpr std::string_view kRecognitionFontName = "распознавание";

// A layer build slower than this is logged.
inline constexpr std::int64_t kSlowWordLayerMilliseconds = 250;

// The words of page `page` (0-based) and, when the content words could not be read, the PDF
// error's text (the recognised words are listed all the same). Never fails as a whole: a page
// at or past the page count gives no words and kNoPageText. Reads the document's parsed PDF,
// edit log and recognition state and the application's font set; changes nothing.
PageWordLayer page_word_layer(const DocumentServices& services, const OpenDocument& document, std::uint64_t page);

// The PageRender of a page without its picture: the displayed size of the page (the visible
// box, width and height exchanged for a rotation of 90 or 270) and its word layer. Logs
// "медленно: слова страницы {} за {} мс" (1-based page) when the layer took longer than
// kSlowWordLayerMilliseconds. Error: "Страницы {} нет" (1-based) for a page at or past the page
// count.
std::expected<PageRender, AppError> page_words_for_render(const DocumentServices& services,
                                                          const OpenDocument& document, std::uint64_t page);

}  // namespace velkora
