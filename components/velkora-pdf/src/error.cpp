/*
 * Builds the PDF error values and turns them into Russian display text. Each factory fixes a kind
 * and stores only the payload that kind needs; the wording stays out of the value until
 * pdf_error_to_string looks up the kind's template and fills it in. The enumeration, the template
 * table, the factories and the switch in pdf_error_to_string must therefore agree on the order of
 * kinds and on the number and order of placeholders.
 */
#include "velkora-pdf/error.hpp"

#include <array>

#include <fmt/format.h>

#include "velkora-pdf/object.hpp"

namespace velkora::pdf {

namespace {

// The display texts, one per kind in enumeration order; "{}" are filled in payload order.
constexpr std::array<std::string_view, kPdfErrorKindCount> kTemplates = {
    "не удалось прочитать файл: {}",
    "это не PDF: файл не начинается с «%PDF-»",
    "файл пустой или оборван",
    "файл повреждён: не найден указатель на таблицу ссылок (startxref)",
    "файл повреждён: таблица ссылок не читается ({})",
    "файл повреждён: объект {} {} не читается ({})",
    "файл повреждён: синтаксическая ошибка на смещении {} ({})",
    "файл повреждён: {}",
    "файл защищён паролем",
    "неверный пароль",
    "шифрование не поддерживается: {}",
    "фильтр потока не поддерживается: {}",
    "файл повреждён: поток не распаковывается ({})",
    "страницы с номером {} нет: в документе {} стр.",
    "шрифт не поддерживается: {}",
    "в шрифте «{}» нет буквы «{}», правка без подстановки шрифта невозможна",
    "слово нельзя править: {}",
    "правка не выполнена: {}",
    "Правка не применена: после неё страница читалась бы с ошибкой",
    "файл повреждён: {}",
};

}  // namespace

// The kind's numeric value is the table index and is not range-checked, so it must be below
// kPdfErrorKindCount. The view points at a string literal and stays valid for the whole run.
std::string_view pdf_error_template(PdfErrorKind kind) { return kTemplates[static_cast<std::size_t>(kind)]; }

// Shared path for kinds whose whole payload is one string, which fills the single "{}" of their
// template.
PdfError PdfError::with_text(PdfErrorKind kind, std::string text) {
    PdfError e(kind);
    e.text_ = std::move(text);
    return e;
}

PdfError PdfError::io(std::string text) { return with_text(PdfErrorKind::Io, std::move(text)); }
PdfError PdfError::not_pdf() { return PdfError(PdfErrorKind::NotPdf); }
PdfError PdfError::truncated() { return PdfError(PdfErrorKind::Truncated); }
PdfError PdfError::no_startxref() { return PdfError(PdfErrorKind::NoStartxref); }
PdfError PdfError::bad_xref(std::string text) { return with_text(PdfErrorKind::BadXref, std::move(text)); }
PdfError PdfError::bad_object(ObjectId id, std::string text) {
    PdfError e(PdfErrorKind::BadObject);
    e.object_id_ = id;
    e.text_ = std::move(text);
    return e;
}
// The offset goes into number_, the same field no_such_page uses for the page, so the number has
// meaning only together with the kind.
PdfError PdfError::syntax(std::uint64_t offset, std::string text) {
    PdfError e(PdfErrorKind::Syntax);
    e.number_ = offset;
    e.text_ = std::move(text);
    return e;
}
PdfError PdfError::corrupt(std::string text) { return with_text(PdfErrorKind::Corrupt, std::move(text)); }
PdfError PdfError::password_required() { return PdfError(PdfErrorKind::PasswordRequired); }
PdfError PdfError::wrong_password() { return PdfError(PdfErrorKind::WrongPassword); }
PdfError PdfError::unsupported_encryption(std::string text) {
    return with_text(PdfErrorKind::UnsupportedEncryption, std::move(text));
}
// The name can come straight from the document's /Filter entry, as decode_stream passes it, hence
// the conversion before it becomes display text.
PdfError PdfError::unsupported_filter(std::string_view filter_name) {
    return with_text(PdfErrorKind::UnsupportedFilter, to_utf8_lossy(filter_name));
}
PdfError PdfError::stream_decode(std::string text) { return with_text(PdfErrorKind::StreamDecode, std::move(text)); }
// Asking for page 7 of 5 gives "страницы с номером 7 нет: в документе 5 стр."
PdfError PdfError::no_such_page(std::uint64_t page, std::uint64_t page_count) {
    PdfError e(PdfErrorKind::NoSuchPage);
    e.number_ = page;
    e.count_ = page_count;
    return e;
}
PdfError PdfError::unsupported_font(std::string text) {
    return with_text(PdfErrorKind::UnsupportedFont, std::move(text));
}
// text_ holds the font name here, not a description; the letter has its own field.
PdfError PdfError::missing_glyph(std::string font_name, std::string character) {
    PdfError e(PdfErrorKind::MissingGlyph);
    e.text_ = std::move(font_name);
    e.character_ = std::move(character);
    return e;
}
PdfError PdfError::word_not_editable(std::string text) {
    return with_text(PdfErrorKind::WordNotEditable, std::move(text));
}
PdfError PdfError::edit_failed(std::string text) { return with_text(PdfErrorKind::EditFailed, std::move(text)); }
PdfError PdfError::unreadable_rewrite() { return PdfError(PdfErrorKind::UnreadableRewrite); }

// Its template is worded exactly like that of corrupt, so only the kind tells the two apart.
PdfError PdfError::too_complex(std::string text) { return with_text(PdfErrorKind::TooComplex, std::move(text)); }

std::string pdf_error_to_string(const PdfError& error) {
    // The template is chosen at run time, so the compiler cannot check its placeholders: one that
    // asks for more arguments than its case passes makes fmt throw format_error.
    const auto pattern = fmt::runtime(pdf_error_template(error.kind()));
    switch (error.kind()) {
        case PdfErrorKind::NotPdf:
        case PdfErrorKind::Truncated:
        case PdfErrorKind::NoStartxref:
        case PdfErrorKind::PasswordRequired:
        case PdfErrorKind::WrongPassword:
        case PdfErrorKind::UnreadableRewrite: return std::string(pdf_error_template(error.kind()));
        case PdfErrorKind::BadObject:
            return fmt::format(pattern, error.object_id().number, error.object_id().generation, error.text());
        case PdfErrorKind::Syntax: return fmt::format(pattern, error.offset(), error.text());
        case PdfErrorKind::NoSuchPage: return fmt::format(pattern, error.page(), error.page_count());
        case PdfErrorKind::MissingGlyph: return fmt::format(pattern, error.text(), error.character());
        // Covers the kinds with one text payload. A new kind also lands here unless it gets its
        // own case, which it needs if its template has more than one placeholder.
        default: return fmt::format(pattern, error.text());
    }
}

}  // namespace velkora::pdf
