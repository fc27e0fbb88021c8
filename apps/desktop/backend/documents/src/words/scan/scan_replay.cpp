/*
 * Turns the record of a scan correction into marks on a page. The translation from ScanWordEdit to
 * the printer's operations depends on the record and the text alone, so a first print and a later
 * one from the same edit ask for the same thing. Applying an edit checks the face, removes the
 * text being replaced, then either paints the cover alone or prints the new word over it.
 */
#include "velkora-documents/words/scan/scan_replay.hpp"

#include <variant>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/word_rewrite.hpp"
#include "velkora-documents/component_errors.hpp"

namespace velkora::words {
namespace {

// The visitor has one overload for each kind of cover, so a kind added to the variant does not
// compile until it is handled here.
pdf::OverlayShape overlay_shape(const CoverShape& cover) {
    struct Visitor {
        pdf::OverlayShape operator()(const NoCover&) const { return pdf::OverlayNothing{}; }
        pdf::OverlayShape operator()(const FilledCover&) const { return pdf::OverlayFillBox{}; }
        // The printer grows a filled box to the printed text.
        pdf::OverlayShape operator()(const TextSizedCover&) const { return pdf::OverlayFillBox{}; }
        pdf::OverlayShape operator()(const PatchCover& patch) const {
            // A patch without a picture gives an empty image, so a null pointer is not followed.
            return pdf::OverlayPicture{patch.image ? *patch.image : pdf::JpegImage{}, patch.box, patch.turn};
        }
    };
    return std::visit(Visitor{}, cover);
}

std::expected<void, AppError> from_pdf(const std::expected<void, pdf::PdfError>& done) {
    if (!done) return std::unexpected(from_pdf_error(done.error()));
    return {};
}

}  // namespace

pdf::OverlayOp cover_op(const ScanWordEdit& print) {
    pdf::OverlayOp op;
    op.shape = overlay_shape(print.cover);
    op.box = print.text_box;
    // The cover takes the angle of the old word, because that is the word it has to hide.
    op.angle = print.old_word.angle;
    op.color = {print.paper.r, print.paper.g, print.paper.b};
    return op;
}

pdf::TextReplacement scan_text_replacement(const ScanWordEdit& print, const std::string& text) {
    pdf::TextReplacement r;
    r.size = print.size;
    r.baseline = print.descent;
    r.old_text = print.old_text;
    r.new_text = text;
    r.face = print.face;
    r.cover = cover_op(print);
    r.color = {print.ink.r, print.ink.g, print.ink.b};
    // The bounds are unpacked by position, so the order of their fields must stay left, bottom,
    // right, top.
    const auto& [left, bottom, right, top] = print.look_bounds;
    r.cover_margins = {left, bottom, right, top};
    r.underline = print.underline;
    r.strike = print.strike;
    return r;
}

// A face that the set does not hold is shown under its own name, so the result can be used in
// messages without a check.
std::string face_label(const FontSet& fonts, const std::string& name) {
    const FontFace* face = font_by_name(fonts, name);
    return face ? face->label : name;
}

std::expected<std::optional<FaceChoice>, AppError> apply_scan_edit(pdf::PdfDocument& doc, const FontSet& fonts,
                                                                   const WordEdit& edit, std::uint64_t page) {
    // The edit must carry a scan record: it is read here without a check.
    const ScanWordEdit& print = *edit.scan;
    // A missing face is reported before the layer word is removed. The check is skipped for an
    // erasure, which prints no text.
    if (!print.erase_only && print.layer_word && font_by_name(fonts, print.face) == nullptr)
        return std::unexpected(AppError::of(ErrorKind::NoSuchFace, print.face));
    // A word of the page's text layer, and the print of an earlier correction, lose their text.
    const std::optional<std::uint64_t> removed_word = print.layer_word ? std::optional<std::uint64_t>(edit.word)
                                                                       : print.printed_word;
    // A recognised word with no earlier print has no text on the page to remove, so this step is
    // passed over.
    if (removed_word) {
        auto removed = pdf::rewrite_word(doc, page, *removed_word, std::nullopt, pdf::EditFont::own());
        if (!removed) return std::unexpected(from_pdf_error(removed.error()));
    }
    // An erasure paints the cover and stops. The empty result says that no face was used.
    if (print.erase_only) {
        VELKORA_TRY_VOID(from_pdf(pdf::paint_page_overlay(doc, page, {cover_op(print)})));
        return std::nullopt;
    }
    auto printed = pdf::replace_text_on_page(doc, page, {scan_text_replacement(print, edit.text)}, fonts);
    if (!printed) return std::unexpected(from_pdf_error(printed.error()));
    return FaceChoice{print.face, face_label(fonts, print.face)};
}

}  // namespace velkora::words
