#include "velkora/words/edit/text_edits.hpp"

#include <fmt/format.h>

#include <cmath>

#include "velkora-pdf/word_rewrite.hpp"
#include "velkora/documents/services.hpp"
#include "velkora/documents/open_document.hpp"
#include "velkora/documents/component_errors.hpp"
#include "velkora/words/scan/scan_replay.hpp"

namespace velkora {
namespace {

using Applied = std::expected<std::optional<FaceChoice>, AppError>;

// The font a digital word's new text is shown in, from the edit's face: none lets a face of the
// set stand in for missing letters, "same" keeps the word's own font, a name asks for that face
// (and is ignored without a font set).
std::expected<pdf::EditFont, AppError> edit_font(const FontSet* fonts,
                                                 const std::optional<std::string>& face) {
    if (fonts == nullptr || (face && *face == kOwnFontFace)) return pdf::EditFont::own();
    if (!face) return pdf::EditFont::own_or_substitute(*fonts);
    const FontFace* given = font_by_name(*fonts, *face);
    if (given == nullptr) return std::unexpected(AppError::of(ErrorKind::NoSuchFace, *face));
    return pdf::EditFont::given(*given);
}

Applied apply_digital_edit(pdf::PdfDocument& doc, const FontSet* fonts, const WordEdit& edit) {
    std::expected<std::optional<pdf::UsedFace>, pdf::PdfError> rewritten;
    if (edit.deletion) {
        rewritten = pdf::rewrite_word(doc, edit.page, edit.word, std::nullopt, pdf::EditFont::own());
    } else {
        auto font = edit_font(fonts, edit.face);
        if (!font) return std::unexpected(std::move(font.error()));
        rewritten = pdf::check_word_edit(doc, edit.page, edit.word, edit.text, *font);
    }
    if (!rewritten) return std::unexpected(from_pdf_error(rewritten.error()));
    if (!*rewritten || edit.deletion) return std::nullopt;
    return FaceChoice{(*rewritten)->key, (*rewritten)->label};
}

}  // namespace

Applied apply_word_edit(pdf::PdfDocument& doc, const FontSet* fonts, const WordEdit& edit) {
    if (!edit.scan) return apply_digital_edit(doc, fonts, edit);
    if (fonts == nullptr) return std::unexpected(AppError::of(ErrorKind::FontSetNotLoaded));
    return words::apply_scan_edit(doc, *fonts, edit);
}

std::uint64_t push_word_edit(OpenDocument& document, WordEdit edit) {
    edit.sequence = ++document.word_edit_sequence;
    document.text_edits.push_back(std::move(edit));
    return document.word_edit_sequence;
}

std::uint64_t record_word_edit(DocumentServices& services, OpenDocument& document, WordEdit edit,
                               const std::optional<FaceChoice>& outcome) {
    if (outcome) {
        document.note = fmt::format("подставлен шрифт {}", outcome->label);
        log_line(*services.log_sink, fmt::format("правка: стр. {} слово {} набрано шрифтом {} ({})",
                                              edit.page + 1, edit.word, outcome->label, outcome->name));
    } else {
        document.note.reset();
    }
    return push_word_edit(document, std::move(edit));
}

std::optional<std::size_t> find_last_at_position(const std::vector<WordEdit>& edits,
                                                 std::uint64_t page, double x, double y) {
    for (std::size_t i = edits.size(); i-- > 0;) {
        const WordEdit& edit = edits[i];
        if (edit.page == page && std::abs(edit.x - x) < kSameWordDistance &&
            std::abs(edit.y - y) < kSameWordDistance)
            return i;
    }
    return std::nullopt;
}

const pdf::PdfWord* find_word_by_index(const std::vector<pdf::PdfWord>& words,
                                       std::uint64_t index) {
    for (const pdf::PdfWord& word : words)
        if (word.id == index && word.hidden && word.editable) return &word;
    return nullptr;
}

std::uint64_t top_word_edit_sequence(const OpenDocument& document) {
    return document.text_edits.empty() ? 0 : document.text_edits.back().sequence;
}

}  // namespace velkora
