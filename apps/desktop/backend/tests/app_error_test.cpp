// The back end's error table: every kind's text as the page receives it, byte for byte, and the
// errors of the components mapped with their own texts.

#include "velkora/errors/app_error.hpp"

#include <gtest/gtest.h>

#include <set>

#include "velkora/commands/command.hpp"
#include "velkora/errors/component_errors.hpp"

using namespace velkora;

namespace {

// One row of the table: an error as the program would build it, with the kind and the text it has
// to report. The expected values are written out by hand, so a change in the error table shows up
// as a difference here instead of changing both sides at once.
struct Case {
    AppError error;
    // Kept apart from the error so that kind() is checked against an independent value. The
    // coverage check at the end of the test also counts this one.
    ErrorKind kind;
    // A view of a string literal, which lives as long as the program, so the row owns no text and
    // nothing can dangle.
    std::string_view text;
};

using K = ErrorKind;

}  // namespace

// Walks the rows once to compare kinds and texts, then walks the numbers from 0 to kErrorKindCount
// - 1 and looks for each among the kinds met. The second walk relies on the enum values running
// without gaps from zero. A new kind therefore needs a row here as well as its template, and a
// reworded template needs its row changed in the same step.
TEST(AppError, EveryKindAndItsText) {
    // Rows build their errors in three ways: AppError::of with a kind and its arguments, a
    // from_..._error function that maps a component's error, and the constructor from a plain
    // string. Arguments go into the text as they are given. Number 4 for NoSuchPage prints as page
    // 4, with no shift from a zero-based index, and "apt-get" with 100 for UpdateToolFailed fills
    // two places in one sentence. InvalidArguments takes three, and its first two come out in the
    // order they were passed: key, then command.
    const Case cases[] = {
        {AppError::of(K::CommandFailed, "save"), K::CommandFailed, "Внутренняя ошибка команды save"},
        {AppError::of(K::NotYetSupported, "undo"), K::NotYetSupported, "Команда undo пока не поддерживается"},
        {AppError::of(K::InvalidArguments, "page", "go_to_page", "command go_to_page missing required key page"),
         K::InvalidArguments,
         "invalid args `page` for command `go_to_page`: command go_to_page missing required key page"},
        {AppError::of(K::StateNotManaged, "refresh"), K::StateNotManaged,
         "state not managed for field `state` on command `refresh`. You must call `.manage()` before using this "
         "command"},
        {AppError::of(K::CommandNotFound, "Save"), K::CommandNotFound, "Command Save not found"},
        {AppError::of(K::PasswordRequired), K::PasswordRequired, "PASSWORD_REQUIRED"},
        {AppError::of(K::WrongPassword), K::WrongPassword, "WRONG_PASSWORD"},
        {AppError::of(K::NoDocument), K::NoDocument, "Файл не открыт"},
        {AppError::of(K::NoSuchTab), K::NoSuchTab, "Такой вкладки нет"},
        {AppError::of(K::DocumentClosed), K::DocumentClosed, "Документ закрыт"},
        {AppError::of(K::NoSuchPage, 4), K::NoSuchPage, "Страницы 4 нет"},
        {AppError::of(K::NoPages, "пусто.pdf"), K::NoPages, "В файле «пусто.pdf» нет страниц"},
        {AppError::of(K::FileNotFound, "/d/нет.pdf"), K::FileNotFound, "Файл не найден: /d/нет.pdf"},
        {AppError::of(K::FileUnreadable, "Permission denied"), K::FileUnreadable,
         "Не удалось прочитать файл: Permission denied"},
        {AppError::of(K::CannotOpen, "а.pdf", "это не PDF"), K::CannotOpen, "Не удалось открыть «а.pdf»: это не PDF"},
        {AppError::of(K::CannotWrite, "а.pdf", "нет места"), K::CannotWrite, "Не удалось записать «а.pdf»: нет места"},
        {AppError::of(K::NotSavedAsPdf), K::NotSavedAsPdf, "Документ ещё не сохранён в PDF: выберите «Сохранить как…»"},
        {AppError::of(K::EmptyPassword), K::EmptyPassword, "Пароль не может быть пустым"},
        {AppError::of(K::AppNotReady), K::AppNotReady, "Программа ещё не готова"},
        {AppError::of(K::FontSetNotLoaded), K::FontSetNotLoaded, "набор шрифтов не загружен"},
        {AppError::of(K::NoSuchComparison), K::NoSuchComparison, "Такого сравнения нет"},
        {AppError::of(K::SameSource), K::SameSource, "Это один и тот же файл"},
        {AppError::of(K::Cancelled), K::Cancelled, "Отменено"},
        {AppError::of(K::SideDocumentClosed), K::SideDocumentClosed, "Документ закрыт во время сравнения"},
        {AppError::of(K::RecognitionTimeout), K::RecognitionTimeout, "Распознавание не завершилось за 10 минут"},
        {AppError::of(K::NoWholePageScans), K::NoWholePageScans, "В файле нет страниц-сканов целиком, улучшать нечего"},
        {AppError::of(K::EnhancementRunning), K::EnhancementRunning, "Улучшение уже идёт"},
        {AppError::of(K::SideWithoutDocument), K::SideWithoutDocument, "У стороны нет документа"},
        {AppError::of(K::CompareInternal), K::CompareInternal, "внутренняя ошибка сравнения"},
        {AppError::of(K::CompareNotReady), K::CompareNotReady, "Сравнение ещё не готово"},
        {AppError::of(K::TextNotExtracted), K::TextNotExtracted, "Текст ещё не извлечён"},
        {AppError::of(K::PdfReportNeedsFonts), K::PdfReportNeedsFonts,
         "Без набора шрифтов PDF-отчёт недоступен; отчёт в Markdown есть всегда"},
        {AppError::of(K::ReportFormatUnsupported, "docx"), K::ReportFormatUnsupported,
         "Формат отчёта «docx» не поддерживается"},
        {AppError::of(K::ScanNeedsRecognition, "модели не загружены"), K::ScanNeedsRecognition,
         "Сравнить скан нельзя: распознавание недоступно (модели не загружены)"},
        {AppError::of(K::SourceFormatUnsupported, "odt"), K::SourceFormatUnsupported,
         "Формат .odt не поддерживается. Можно: PDF, JPG, PNG, TIFF, DOCX, XLSX, TXT, MD"},
        {AppError::of(K::NotSelftest), K::NotSelftest, "не самопроверка"},
        {AppError::of(K::BrowserNotOpened, "нет браузера"), K::BrowserNotOpened, "Браузер не открылся: нет браузера"},
        {AppError::of(K::RestartFailed, "Permission denied"), K::RestartFailed,
         "Программа не перезапустилась: Permission denied"},
        {AppError::of(K::UpdateOnlyForDistros), K::UpdateOnlyForDistros,
         "Обновление этим способом — только для Astra, Альта и РЕД ОС"},
        {AppError::of(K::UpdateRecordChanged), K::UpdateRecordChanged,
         "Сведения об обновлении не совпадают с последней проверкой: проверьте обновления ещё раз"},
        {AppError::of(K::UpdatePackageDamaged), K::UpdatePackageDamaged,
         "Загруженный пакет повреждён: не совпадают размер или контрольная сумма"},
        {AppError::of(K::UpdateAuthDismissed), K::UpdateAuthDismissed, "Установка отменена: окно ввода пароля закрыто"},
        {AppError::of(K::UpdateNotAuthorized), K::UpdateNotAuthorized,
         "Установка не разрешена: права администратора не получены"},
        {AppError::of(K::UpdateServerUnreachable, "timeout"), K::UpdateServerUnreachable,
         "сервер обновлений недоступен: timeout"},
        {AppError::of(K::UpdateAnswerUnreadable, "syntax error"), K::UpdateAnswerUnreadable,
         "ответ сервера обновлений не читается: syntax error"},
        {AppError::of(K::UpdateForeignAddress, "https://x/p.deb"), K::UpdateForeignAddress,
         "сервер обновлений предложил пакет с чужого адреса: https://x/p.deb"},
        {AppError::of(K::UpdateNoChecksum), K::UpdateNoChecksum,
         "сервер обновлений не сообщил размер и контрольную сумму пакета"},
        {AppError::of(K::UpdateAnswerTooLarge), K::UpdateAnswerTooLarge, "ответ сервера обновлений слишком велик"},
        {AppError::of(K::UpdateServerStatus, 500), K::UpdateServerStatus, "сервер обновлений ответил кодом 500"},
        {AppError::of(K::UpdateNotDownloaded, "timeout"), K::UpdateNotDownloaded, "Пакет не загрузился: timeout"},
        {AppError::of(K::UpdateNotInstalled, "нет pkexec"), K::UpdateNotInstalled, "Пакет не установлен: нет pkexec"},
        {AppError::of(K::UpdateToolFailed, "apt-get", 100), K::UpdateToolFailed,
         "Пакет не установлен: apt-get завершился с кодом 100"},
        {AppError::of(K::AssistantNotConnected), K::AssistantNotConnected, "модуль ассистента ещё не подключён к программе"},
        {AppError::of(K::RecognitionNotConnected), K::RecognitionNotConnected,
         "модуль распознавания ещё не подключён к программе"},
        {AppError::of(K::LayoutNotConnected), K::LayoutNotConnected,
         "модуль разметки страницы ещё не подключён к программе"},
        {AppError::of(K::WordEditingNotConnected), K::WordEditingNotConnected,
         "правка слов на скане ещё не подключена к программе"},
        {AppError::of(K::PrintingNotConnected), K::PrintingNotConnected, "модуль печати ещё не подключён к программе"},
        {from_pdf_error(pdf::PdfError::no_such_page(7, 3)), K::Pdf, "страницы с номером 7 нет: в документе 3 стр."},
        {from_render_error({pdfium::RenderErrorKind::Unavailable, "нет pdfium"}), K::Render, "Растр недоступен: нет pdfium"},
        {from_source_error({"docx: нет word/document.xml"}), K::CompareSource,
         "источник не прочитан: docx: нет word/document.xml"},
        {from_ocr_error(ostrel::ocr::OcrError::invalid_input("empty image")), K::Recognition,
         "распознавание: invalid input: empty image"},
        {from_markdown_error({velkora::pdfmd::PdfmdErrorKind::Page, 2, "поток не распаковывается"}), K::Markdown,
         "pdfmd: страница 2: поток не распаковывается"},
        {AppError(std::string("Пароль не подошёл")), K::Text, "Пароль не подошёл"},
    };
    // A set, so two rows for one kind do no harm, for example to try a template with other
    // arguments. The number of rows says nothing about coverage; the walk over the kinds below
    // does.
    std::set<ErrorKind> seen;
    // Failures inside the loop do not stop it, so one run reports all the rows that differ, which
    // helps when several texts change together.
    for (const Case& c : cases) {
        // The expected text labels the failure, because a kind alone would print as a bare number
        // and the rows have no names.
        EXPECT_EQ(c.error.kind(), c.kind) << c.text;
        // An exact comparison of the UTF-8 bytes. Guillemets, the letter ё, the long dash and the
        // single-character ellipsis all count: three full stops in place of "…" would fail, though
        // the two look alike on screen.
        EXPECT_EQ(c.error.text(), c.text);
        // Recorded even when the checks above failed, so a wrong text is reported once as a wrong
        // text and not a second time as a kind without a row.
        seen.insert(c.kind);
    }
    // A kind added to the table without its case here fails.
    for (std::size_t i = 0; i < kErrorKindCount; ++i)
        EXPECT_TRUE(seen.contains(static_cast<ErrorKind>(i))) << "kind " << i << ": " << error_template(static_cast<ErrorKind>(i));
}

// A body answers its error; the wire carries only the text, and a plain text still converts.
TEST(AppError, ACommandResultFromAnErrorOrAPlainText) {
    // A typed error goes into the result whole, so code on the back-end side can still branch on
    // its kind after the command has returned.
    const CommandResult typed = std::unexpected(AppError::of(ErrorKind::WrongPassword));
    // The result is copy-initialised, so this line compiles only while a std::string converts
    // implicitly on its way to the error. Command bodies that answer a bare text depend on the
    // same conversion.
    const CommandResult plain = std::unexpected(std::string("что-то пошло не так"));
    // The kind survives the wrapping; it is not worked out again from the text.
    EXPECT_EQ(typed.error().kind(), ErrorKind::WrongPassword);
    // The error is compared directly with a string here, which looks at the text and leaves the
    // kind to the separate check above.
    EXPECT_EQ(typed.error(), "WRONG_PASSWORD");
    // A bare text brings no kind of its own and gets Text. Even a string that equals another
    // kind's message would not be matched back to that kind by this route.
    EXPECT_EQ(plain.error().kind(), ErrorKind::Text);
    // The text comes through unchanged, with no prefix such as the component errors get in the
    // table above.
    EXPECT_EQ(plain.error(), "что-то пошло не так");
}
