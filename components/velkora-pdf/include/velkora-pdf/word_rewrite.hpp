#pragma once
// Word rewriting: one word of a text page replaced or deleted inside the page's own content
// stream (or the form XObject that shows it), so that the file carries the new text as real text.
//
// The text-showing operation that shows the word (Tj, TJ, ' or ") is cut into what comes before
// the word, the word and what comes after, and written back as TJ arrays in which the word's
// codes are replaced by those of the new text. A number after the new text makes up for the
// difference in width, so everything after the word stays where it was. A new word wider than
// the room up to the next word on its line (less a space) is condensed to fit, down to 60 % of
// its scale; where even that does not fit, the rest of the operation moves right by the excess. When the word's own
// font cannot show the new text, a face of the font set is embedded (font_embedding.hpp) and the new text is shown in
// it between two Tf operators, the second switching back to the word's font. The changed stream is stored as a changed
// object, compressed when its bytes are first needed (set_stream_to_compress).
//
// Words in content that several pages share are refused. Every call reads the page as it is at
// the call (shared_page_text), so word indexes refer to the document as it is then. Nothing is
// stored before the face is embedded; after that a failure can only leave an unused font and
// resource entry behind. Callers hold the document alone for the whole edit.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdf/content.hpp"
#include "velkora-pdf/content_interpreter.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdf/joined_content.hpp"
#include "velkora-pdf/object.hpp"
#include "velkora-pdf/page_words.hpp"

namespace velkora::pdf {

class PdfDocument;
struct FontFace;
struct FontSet;
struct PdfFont;

// Refusals and failures of the rewrite, as WordNotEditable and EditFailed carry them.
inline constexpr std::string_view kNewWordEmpty = "новое слово пустое";
inline constexpr std::string_view kNewWordHasSpace = "в слове не может быть пробела: правится одно слово";
inline constexpr std::string_view kWordOnStreamBoundary = "слово на границе потоков содержимого";
inline constexpr std::string_view kSharedForm = "форма с этим текстом общая для нескольких страниц";
inline constexpr std::string_view kSharedContentStream = "поток содержимого общий для нескольких страниц";
inline constexpr std::string_view kNoSubstituteFace = "в наборе нет шрифта для подстановки";
inline constexpr std::string_view kTruncatedContentStream = "поток содержимого повреждён: правка потеряла бы его конец";
inline constexpr std::string_view kNoSuchWord = "слова с номером {} нет";  // the word's index
inline constexpr std::string_view kWordFontNotLoaded = "шрифт слова не загружен";
inline constexpr std::string_view kWordWithoutGlyphs = "у слова нет глифов";
inline constexpr std::string_view kWordFormNotParsed = "форма слова не разобрана";
inline constexpr std::string_view kWordOperatorNotFound = "оператор слова не найден";
inline constexpr std::string_view kOperatorNotSupported = "оператор {} не поддерживается";  // its name

// Which font the new text is shown in.
enum class EditFontMode : std::uint8_t {
    OwnFont,              // the word's own PDF font; a missing letter fails the edit
    OwnFontOrSubstitute,  // the own font, else (MissingGlyph only) a face of the set
    GivenFace,            // always the face given
};

struct EditFont {
    EditFontMode mode = EditFontMode::OwnFont;
    const FontSet* set = nullptr;    // OwnFontOrSubstitute
    const FontFace* face = nullptr;  // GivenFace

    static EditFont own() { return {}; }
    static EditFont own_or_substitute(const FontSet& set) { return {EditFontMode::OwnFontOrSubstitute, &set, nullptr}; }
    static EditFont given(const FontFace& face) { return {EditFontMode::GivenFace, nullptr, &face}; }
};

// The face a rewrite used.
struct UsedFace {
    std::string key;
    std::string label;
    friend bool operator==(const UsedFace&, const UsedFace&) = default;
};

// A new word condensed to end before the next word on its line: the Tz operands that show it
// and that restore the word's own scale after it.
struct Condensing {
    double scale = 100.0;
    double restore = 100.0;
};

// The codes of a new text and their advance in text space units.
struct EncodedText {
    std::string codes;
    double width = 0.0;
};

// The Tf pair around text shown in an embedded face.
struct FontSwitch {
    std::string face_resource_name;
    std::string word_resource_name;
    double font_size = 0.0;
};

// Trims the new text (Unicode White_Space) and rewrites the word with it. Errors: EditFailed
// kNewWordEmpty, EditFailed kNewWordHasSpace, and those of rewrite_word.
std::expected<std::optional<UsedFace>, PdfError> check_word_edit(PdfDocument& doc, std::uint64_t page_index,
                                                                 std::uint64_t word_index, std::string_view new_text,
                                                                 const EditFont& font);

// Replaces word `word_index` of the page (of page_words) with `new_text`, or deletes it when the
// text is none (deletions always use the own font). Result: the face used, or none when the
// word's own font was used or the word was deleted. Errors: those of extract_page_text, of
// encoding, embedding and registering the font; WordNotEditable for a word that carries a reason,
// is split between operations, is shown by another operator, lies on a stream boundary or in
// content two pages share (kSharedForm, kSharedContentStream); EditFailed for an index beyond
// the words, a font or form the scan lacks, no substitute face (kNoSubstituteFace) and an
// operation whose operands do not hold the word.
std::expected<std::optional<UsedFace>, PdfError> rewrite_word(PdfDocument& doc, std::uint64_t page_index,
                                                              std::uint64_t word_index,
                                                              std::optional<std::string_view> new_text,
                                                              const EditFont& font);

// The text in the word's PDF font: each character's code (font_code_for_char) and width
// ((w / 1000 × size + Tc) × Th; word spacing never). Errors: MissingGlyph, UnsupportedFont.
std::expected<EncodedText, PdfError> encode_word_in_pdf_font(const PdfFont& font, std::string_view text,
                                                             double font_size, double horizontal_scale,
                                                             double char_spacing);

// The text as two-byte glyph ids of the face, measured with the widths the embedded font states
// (scale_font_units of each advance), as viewers place it. Error: MissingGlyph (label, character).
std::expected<EncodedText, PdfError> encode_word_in_face(const FontFace& face, std::string_view text, double font_size,
                                                         double horizontal_scale, double char_spacing);

// The code bytes that `glyphs` of the operation show, in order.
std::expected<std::string, PdfError> shown_codes(const ContentOp& op, const std::vector<GlyphLocation>& glyphs);

// The word's current advance in its operation, kerning strictly inside the word included.
std::expected<double, PdfError> measure_word_width(const ContentOp& op, const PdfWord& word, const PdfFont& font);

// The bytes that replace the whole operation: TJ arrays (and the Tf pair of a font switch, the
// Tz pair of a condensed word) on one line, preceded by "T*" for ' and by "aw Tw ac Tc T*" for ".
// The adjustment follows the new codes, in the scale they are shown in.
std::expected<std::string, PdfError> rewrite_word_operators(const ContentOp& op,
                                                            const std::vector<GlyphLocation>& glyphs,
                                                            std::string_view new_codes, double adjustment,
                                                            const std::optional<FontSwitch>& font_switch,
                                                            const std::optional<Condensing>& condensing = {});

// The stream of the first segment holding [start, end) whole, with the range made relative to
// that stream; none when no one segment holds it.
struct SegmentRange {
    ObjectId stream;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const SegmentRange&, const SegmentRange&) = default;
};
std::optional<SegmentRange> find_content_segment(const JoinedContent& content, std::uint64_t start, std::uint64_t end);

// Registers `name` -> `font` in the /Font resources of form `form`. A form without resources of
// its own first gets a copy of `painted_with`, the resources it is painted with, so that its
// other fonts stay reachable. Errors: of load_object; EditFailed "форма не поток".
std::expected<void, PdfError> ensure_font_resource(PdfDocument& doc, ObjectId form, std::string_view name,
                                                   const PdfObject& font, const PdfDictionary& painted_with);

// Replaces [start, end) (relative to the stream) of content stream `stream`, one of the segments
// of `content`, with `bytes` (joined to the kept bytes with append_content), and stores the
// stream under its own number, to be Flate-compressed when its bytes are first needed
// (set_stream_to_compress). `ops` are the operations of `content`, which give the old stream's
// shape for the check of the new one (check_rewritten_content). A stream that decodes only in
// part is refused (EditFailed kTruncatedContentStream), a new stream that would read worse than
// the old one too (UnreadableRewrite); nothing is stored then.
std::expected<void, PdfError> splice_content_stream(PdfDocument& doc, const JoinedContent& content,
                                                    const std::vector<ContentOp>& ops, ObjectId stream,
                                                    std::uint64_t start, std::uint64_t end, std::string_view bytes);

}  // namespace velkora::pdf
