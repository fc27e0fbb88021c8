/*
 * Pins the display text of the error kinds, with errors made by the factory functions of PdfError
 * and rendered by pdf_error_to_string. The table of cases also fixes the order of the kinds,
 * because the position of a row is compared with the numeric value of its kind.
 */
#include "velkora-pdf/error.hpp"

#include <gtest/gtest.h>

namespace velkora::pdf {
namespace {

TEST(PdfError, DisplayTextOfEveryKindPutsThePayloadInItsPlace) {
    const std::pair<PdfError, std::string_view> cases[] = {
        {PdfError::io("нет доступа"), "не удалось прочитать файл: нет доступа"},
        {PdfError::not_pdf(), "это не PDF: файл не начинается с «%PDF-»"},
        {PdfError::truncated(), "файл пустой или оборван"},
        {PdfError::no_startxref(), "файл повреждён: не найден указатель на таблицу ссылок (startxref)"},
        {PdfError::bad_xref("x"), "файл повреждён: таблица ссылок не читается (x)"},
        {PdfError::bad_object({12, 0}, "x"), "файл повреждён: объект 12 0 не читается (x)"},
        {PdfError::syntax(345, "строка не закрыта"),
         "файл повреждён: синтаксическая ошибка на смещении 345 (строка не закрыта)"},
        {PdfError::corrupt("x"), "файл повреждён: x"},
        {PdfError::password_required(), "файл защищён паролем"},
        {PdfError::wrong_password(), "неверный пароль"},
        {PdfError::unsupported_encryption("шифрование V3"), "шифрование не поддерживается: шифрование V3"},
        {PdfError::unsupported_filter("LZWDecode"), "фильтр потока не поддерживается: LZWDecode"},
        {PdfError::stream_decode("x"), "файл повреждён: поток не распаковывается (x)"},
        {PdfError::no_such_page(7, 3), "страницы с номером 7 нет: в документе 3 стр."},
        {PdfError::unsupported_font("x"), "шрифт не поддерживается: x"},
        {PdfError::missing_glyph("Arial", "Ж"),
         "в шрифте «Arial» нет буквы «Ж», правка без подстановки шрифта невозможна"},
        {PdfError::word_not_editable("x"), "слово нельзя править: x"},
        {PdfError::edit_failed("x"), "правка не выполнена: x"},
        {PdfError::unreadable_rewrite(), "Правка не применена: после неё страница читалась бы с ошибкой"},
        {PdfError::too_complex("x"), "файл повреждён: x"},
    };
    // A kind added without a row in the table stops the build here.
    static_assert(std::size(cases) == kPdfErrorKindCount);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& [error, text] = cases[i];
        // A row in the wrong place fails even if its text is right. This also tells apart kinds
        // that read alike, such as corrupt and too_complex, which give the same text for "x".
        EXPECT_EQ(static_cast<std::size_t>(error.kind()), i);
        EXPECT_EQ(pdf_error_to_string(error), text);
    }
}

// The byte E9 announces a longer UTF-8 sequence that does not follow, so it is replaced by U+FFFD,
// encoded as EF BF BD. The letter before it is kept.
TEST(PdfError, FilterNamesAreShownAsValidText) {
    EXPECT_EQ(pdf_error_to_string(PdfError::unsupported_filter("F\xE9")),
              "фильтр потока не поддерживается: F\xEF\xBF\xBD");
}

}  // namespace
}  // namespace velkora::pdf
