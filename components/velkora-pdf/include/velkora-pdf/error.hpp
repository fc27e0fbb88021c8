#pragma once
// PdfError: the one error type of the PDF component and of the document operations built on it.
//
// Every variant has a Russian display text (pdf_error_to_string), which the user interface shows
// unchanged. Callers branch on kind(), never on the text. Payload texts are Russian phrases in
// lower case without a final full stop; a cause is flattened into the text when the error is
// made, so no error carries another.

#include <cstdint>
#include <string>
#include <string_view>

#include "velkora-pdf/object_id.hpp"

namespace velkora::pdf {

enum class PdfErrorKind : std::uint8_t {
    Io,                     // a file cannot be read; text: the system's message
    NotPdf,                 // no "%PDF-" header
    Truncated,              // empty or cut-off file
    NoStartxref,            // no usable "startxref"
    BadXref,                // the cross-reference cannot be read; text
    BadObject,              // an object cannot be loaded; object id, text
    Syntax,                 // lexer or parser; byte offset, text
    Corrupt,                // a damaged structure found after parsing; text
    PasswordRequired,       // encrypted and no password was given
    WrongPassword,          // the password given is not accepted
    UnsupportedEncryption,  // text
    UnsupportedFilter,      // text: the filter's name
    StreamDecode,           // a stream does not decode; text
    NoSuchPage,             // page as the caller gave it, page count
    UnsupportedFont,        // text
    MissingGlyph,           // text: the font's name; character
    WordNotEditable,        // text
    EditFailed,             // a change or a write cannot be completed; text
    UnreadableRewrite,      // a rewritten content stream would read worse than before
    TooComplex,             // a page's content past a reading limit of limits.hpp; text
};

inline constexpr std::size_t kPdfErrorKindCount = 20;

class PdfError {
public:
    static PdfError io(std::string text);
    static PdfError not_pdf();
    static PdfError truncated();
    static PdfError no_startxref();
    static PdfError bad_xref(std::string text);
    static PdfError bad_object(ObjectId id, std::string text);
    static PdfError syntax(std::uint64_t offset, std::string text);
    static PdfError corrupt(std::string text);
    static PdfError password_required();
    static PdfError wrong_password();
    static PdfError unsupported_encryption(std::string text);
    // The filter's name bytes are kept as display text (invalid UTF-8 replaced).
    static PdfError unsupported_filter(std::string_view filter_name);
    static PdfError stream_decode(std::string text);
    static PdfError no_such_page(std::uint64_t page, std::uint64_t page_count);
    static PdfError unsupported_font(std::string text);
    static PdfError missing_glyph(std::string font_name, std::string character);
    static PdfError word_not_editable(std::string text);
    static PdfError edit_failed(std::string text);
    static PdfError unreadable_rewrite();
    // Shown as Corrupt is: the page's content is refused as damaged.
    static PdfError too_complex(std::string text);

    PdfErrorKind kind() const { return kind_; }
    // The text payload (the filter name of UnsupportedFilter, the font name of MissingGlyph);
    // empty for the variants without one.
    const std::string& text() const { return text_; }
    // BadObject: the object.
    ObjectId object_id() const { return object_id_; }
    // Syntax: the byte offset at which the fault was found.
    std::uint64_t offset() const { return number_; }
    // NoSuchPage: the page as the caller gave it, and the page count.
    std::uint64_t page() const { return number_; }
    std::uint64_t page_count() const { return count_; }
    // MissingGlyph: the character that the font lacks.
    const std::string& character() const { return character_; }

    friend bool operator==(const PdfError&, const PdfError&) = default;

private:
    explicit PdfError(PdfErrorKind kind) : kind_(kind) {}
    static PdfError with_text(PdfErrorKind kind, std::string text);

    PdfErrorKind kind_;
    std::string text_;
    std::string character_;
    ObjectId object_id_{};
    std::uint64_t number_ = 0;
    std::uint64_t count_ = 0;
};

// The display text of the error, as the user sees it.
std::string pdf_error_to_string(const PdfError& error);

// The display template of a kind, with "{}" where the payload goes (the one table of texts).
std::string_view pdf_error_template(PdfErrorKind kind);

}  // namespace velkora::pdf
