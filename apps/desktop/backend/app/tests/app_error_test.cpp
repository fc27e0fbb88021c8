// The back end's error table: every kind's text as the page receives it, byte for byte, and the
// errors of the components mapped with their own texts.

#include "velkora-app-base/errors/app_error.hpp"

#include <set>
#include <type_traits>

#include <gtest/gtest.h>

#include "velkora-app-base/errors/error_kinds.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-work/component_errors.hpp"
#include "velkora-work/recognition/engines.hpp"
#include "velkora-app/commands/command.hpp"

using namespace velkora;

namespace {

// One row of the table: an error already built, and what it must report. Rows are initialised by
// position, so the order error, kind, text is fixed by the rows below; changing it means rewriting
// them. The expected side is written by hand and not computed from the error table, so a change of
// wording there shows up as a failure instead of being carried along.
struct Case {
    // Built while the table is initialised, by one of two routes. A row either calls
    // `AppError::of` with a kind and the values for its text, or starts from a component's own
    // error and passes it through a mapping function such as `from_pdf_error`, `from_ai_error` or
    // `page_failure`. On the second route the row tests the mapping as well as the wording,
    // because there the mapping chooses the kind.
    AppError error;
    // In the `AppError::of` rows this repeats the first argument. In the mapped rows it is the
    // only place that says which kind is wanted: the same `ModelsMissing` engine error has to
    // become `OcrModelsMissing` through `page_failure` but `OcrEngine` through
    // `from_ocr_engine_error`. It is also the value counted when the test looks for kinds without
    // a row.
    ErrorKind kind;
    // The finished text with its values filled in, not the template. It views a string literal,
    // which lives as long as the program, so nothing has to be copied. A row that took its text
    // from a temporary string would leave this view dangling once the table is built.
    std::string_view text;
};

using K = ErrorKind;

}  // namespace

// Works in two passes. The first checks each row on its own and notes its kind; the second walks
// the numbers from 0 to `kErrorKindCount` - 1 and asks whether each was noted. A changed wording
// therefore needs the same change here, and a new kind needs at least one row. The checks are
// EXPECT and not ASSERT, so a single run reports all mismatches instead of stopping at the first.
TEST(AppError, EveryKindAndItsText) {
    // The values after the kind fill the text and may be strings or numbers:
    // `MenuThemeItemsMissing` with 2 and 3 must read «2 пунктов темы из 3», and `InvalidArguments`
    // takes the argument, the command and then the reason. Two values of the same type could be
    // swapped and still compile, so rows with several values use different ones, which makes a
    // swap visible in the text. Some kinds, such as `System` and `PictureNotServed`, show their
    // value alone with no wording around it.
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
        {AppError::of(K::NotRegularFile, "zero"), K::NotRegularFile, "Это не обычный файл: «zero»"},
        {AppError::of(K::FileTooLarge, "большой.pdf", 2048), K::FileTooLarge,
         "Файл «большой.pdf» слишком велик: можно открыть не больше 2048 МБ"},
        {AppError::of(K::BadPathCharacter), K::BadPathCharacter, "Недопустимый символ в пути"},
        {AppError::of(K::ReadOnlyFile, "а.pdf"), K::ReadOnlyFile, "Файл только для чтения: «а.pdf»"},
        {AppError::of(K::ChangedOnDisk, "а.pdf"), K::ChangedOnDisk,
         "Файл «а.pdf» изменён другой программой после открытия"},
        {AppError::of(K::AppearedOnDisk, "а.pdf"), K::AppearedOnDisk,
         "Файл «а.pdf» создан другой программой после выбора имени"},
        {AppError::of(K::CannotOpen, "а.pdf", "это не PDF"), K::CannotOpen, "Не удалось открыть «а.pdf»: это не PDF"},
        {AppError::of(K::CannotWrite, "а.pdf", "нет места"), K::CannotWrite, "Не удалось записать «а.pdf»: нет места"},
        {AppError::of(K::NotSavedAsPdf), K::NotSavedAsPdf, "Документ ещё не сохранён в PDF: выберите «Сохранить как…»"},
        {AppError::of(K::EmptyPassword), K::EmptyPassword, "Пароль не может быть пустым"},
        {AppError::of(K::OwnerPasswordToChange), K::OwnerPasswordToChange,
         "Чтобы сменить пароль, введите пароль владельца"},
        {AppError::of(K::OwnerPasswordToRemove), K::OwnerPasswordToRemove,
         "Чтобы снять защиту, введите пароль владельца"},
        {AppError::of(K::WrongOwnerPassword), K::WrongOwnerPassword, "Неверный пароль владельца"},
        {AppError::of(K::StreamsNotDecrypted, "а.pdf", "5, 9"), K::StreamsNotDecrypted,
         "Не удалось сохранить «а.pdf»: не расшифровываются потоки 5, 9"},
        {AppError::of(K::AppNotReady), K::AppNotReady, "Программа ещё не готова"},
        {AppError::of(K::FontSetNotLoaded), K::FontSetNotLoaded, "набор шрифтов не загружен"},
        {AppError::of(K::PdfiumMissing), K::PdfiumMissing, "PDFium недоступен"},
        {AppError::of(K::NoPagesChosen), K::NoPagesChosen, "Не выбраны страницы"},
        {AppError::of(K::CannotDeleteAllPages), K::CannotDeleteAllPages, "Нельзя удалить все страницы документа"},
        {AppError::of(K::RotationNotQuarter), K::RotationNotQuarter,
         "Страницу можно повернуть только на угол, кратный 90°"},
        {AppError::of(K::IncompleteOrder), K::IncompleteOrder, "порядок страниц неполный"},
        {AppError::of(K::NothingToUndo), K::NothingToUndo, "Отменять нечего"},
        {AppError::of(K::RollbackFailed, "нельзя удалить все страницы", "объект 7 0 не найден"), K::RollbackFailed,
         "нельзя удалить все страницы; откат: объект 7 0 не найден"},
        {AppError::of(K::NothingToInsert), K::NothingToInsert, "Нечего вставлять"},
        {AppError::of(K::SourceUnreadable, "/d/б.pdf", "No such file or directory"), K::SourceUnreadable,
         "Не прочитать «/d/б.pdf»: No such file or directory"},
        {AppError::of(K::SourceNotImported, "б.pdf", "страницы нет"), K::SourceNotImported, "«б.pdf»: страницы нет"},
        {AppError::of(K::TooFewSources), K::TooFewSources, "Для объединения нужно хотя бы два файла"},
        {AppError::of(K::TabClosed), K::TabClosed, "Вкладка закрыта"},
        {AppError::of(K::PartTooSmall), K::PartTooSmall, "Размер части — хотя бы одна страница"},
        {AppError::of(K::NoParts), K::NoParts, "Ни одной части: проверьте диапазоны"},
        {AppError::of(K::BadPartName, ".."), K::BadPartName, "Недопустимое имя частей: «..»"},
        {AppError::of(K::NoPartsFolder), K::NoPartsFolder, "Не выбрана папка для частей"},
        {AppError::of(K::CannotReplace, "/d/а.pdf", "Permission denied"), K::CannotReplace,
         "Не удалось заменить «/d/а.pdf»: Permission denied"},
        {AppError::of(K::NothingToRedact), K::NothingToRedact, "Нечего затирать"},
        {AppError::of(K::RedactionFailed, "нет места"), K::RedactionFailed, "Затирание не выполнено: нет места"},
        {AppError::of(K::PictureUnreadable, "неизвестный формат"), K::PictureUnreadable,
         "Картинка не читается: неизвестный формат"},
        {AppError::of(K::NoPictures), K::NoPictures, "Нет ни одной страницы"},
        {AppError::of(K::EmptyPicture, 2), K::EmptyPicture, "Страница 2 пустая"},
        {AppError::of(K::PictureNotEncoded, "слишком велика"), K::PictureNotEncoded,
         "Картинка не кодируется: слишком велика"},
        {AppError::of(K::NoSuchFace, "нет-такого"), K::NoSuchFace, "начертания «нет-такого» нет в наборе"},
        {AppError::of(K::NoSuchWord, 12), K::NoSuchWord, "слова с номером 12 нет"},
        {AppError::of(K::WordLostAfterUndo), K::WordLostAfterUndo, "слово после отмены прошлой правки не найдено"},
        {AppError::of(K::WordNotDeletable), K::WordNotDeletable, "слово нельзя удалить"},
        {AppError::of(K::WordNotEditable, "шрифт без ToUnicode"), K::WordNotEditable, "шрифт без ToUnicode"},
        {AppError::of(K::StaleRecognition), K::StaleRecognition, "распознавание устарело, откройте файл заново"},
        {AppError::of(K::NoRecognisedWord), K::NoRecognisedWord, "распознанного слова нет"},
        {AppError::of(K::WordTooLong, 10000), K::WordTooLong, "слово длиннее 10000 знаков не поместится на странице"},
        {AppError::of(K::NoSuchComparison), K::NoSuchComparison, "Такого сравнения нет"},
        {AppError::of(K::SameSource), K::SameSource, "Это один и тот же файл"},
        {AppError::of(K::Cancelled), K::Cancelled, "Отменено"},
        {AppError::of(K::SideDocumentClosed), K::SideDocumentClosed, "Документ закрыт во время сравнения"},
        {AppError::of(K::DocumentBClosed), K::DocumentBClosed, "Документ B закрыт"},
        {AppError::of(K::RecognitionTimeout), K::RecognitionTimeout, "Распознавание не завершилось за 10 минут"},
        {AppError::of(K::NoWholePageScans), K::NoWholePageScans, "В файле нет страниц-сканов целиком, улучшать нечего"},
        {AppError::of(K::EnhancementRunning), K::EnhancementRunning, "Улучшение уже идёт"},
        {AppError::of(K::EnhancementSaved), K::EnhancementSaved,
         "Исходный вид не вернуть: улучшенные картинки уже сохранены в файле"},
        {page_failure(ocr::OcrEngineError{ocr::OcrEngineError::Kind::RuntimeLoad, "libonnxruntime.so"}).error,
         K::OcrRuntimeNotLoaded, "библиотека распознавания не загрузилась"},
        {page_failure(ocr::OcrEngineError{ocr::OcrEngineError::Kind::ModelsMissing, "/models"}).error,
         K::OcrModelsMissing, "модели распознавания не найдены"},
        {page_failure(ocr::OcrEngineError{ocr::OcrEngineError::Kind::Recognition, "adapter failed"}).error,
         K::PageNotRecognised, "текст страницы не распознан"},
        {page_failure(ocr::OcrEngineError{ocr::OcrEngineError::Kind::ImageHandling, "bad jpeg"}).error,
         K::PageImageNotProcessed, "изображение страницы не обработано"},
        {AppError::of(K::RecognitionInternal), K::RecognitionInternal, "внутренняя ошибка распознавания"},
        {AppError::of(K::EnhancementInternal), K::EnhancementInternal, "внутренняя ошибка обработки"},
        {AppError::of(K::SideWithoutDocument), K::SideWithoutDocument, "У стороны нет документа"},
        {AppError::of(K::CompareInternal), K::CompareInternal, "внутренняя ошибка сравнения"},
        {AppError::of(K::CompareNotReady), K::CompareNotReady, "Сравнение ещё не готово"},
        {AppError::of(K::TextNotExtracted), K::TextNotExtracted, "Текст ещё не извлечён"},
        {AppError::of(K::PdfReportNeedsFonts), K::PdfReportNeedsFonts,
         "Без набора шрифтов PDF-отчёт недоступен; отчёт в Markdown есть всегда"},
        {AppError::of(K::NoReportFaces), K::NoReportFaces, "В наборе нет начертаний"},
        {AppError::of(K::ReportFormatUnsupported, "docx"), K::ReportFormatUnsupported,
         "Формат отчёта «docx» не поддерживается"},
        {AppError::of(K::ScanNeedsRecognition, "модели не загружены"), K::ScanNeedsRecognition,
         "Сравнить скан нельзя: распознавание недоступно (модели не загружены)"},
        {AppError::of(K::SourceFormatUnsupported, "odt"), K::SourceFormatUnsupported,
         "Формат .odt не поддерживается. Можно: PDF, JPG, PNG, TIFF, DOCX, XLSX, TXT, MD"},
        {AppError::of(K::ForeignPage), K::ForeignPage, "Вызов отклонён: страница не принадлежит интерфейсу программы"},
        {AppError::of(K::UiFileDamaged, "/index.html"), K::UiFileDamaged,
         "Файл интерфейса «/index.html» повреждён: не распаковывается"},
        {AppError::of(K::UiFilesMissing, "/index.html"), K::UiFilesMissing,
         "В программе нет файлов интерфейса: не найден «/index.html»"},
        {AppError::of(K::ServiceNotGranted, "dialog"), K::ServiceNotGranted,
         "service dialog is not granted to the page"},
        {AppError::of(K::PageRequestMalformed, "malformed page request: no kind"), K::PageRequestMalformed,
         "malformed page request: no kind"},
        {AppError::of(K::NoAnswer), K::NoAnswer, "no answer"},
        {AppError::of(K::NotSelftest), K::NotSelftest, "не самопроверка"},
        {AppError::of(K::BrowserNotOpened, "нет браузера"), K::BrowserNotOpened, "Браузер не открылся: нет браузера"},
        {AppError::of(K::RestartFailed, "Permission denied"), K::RestartFailed,
         "Программа не перезапустилась: Permission denied"},
        {AppError::of(K::LinkRefused, "file:///etc"), K::LinkRefused, "Ссылка не открывается: file:///etc"},
        {AppError::of(K::BadPictureAddress, "/page/x"), K::BadPictureAddress, "неверный адрес картинки: /page/x"},
        {AppError::of(K::PictureNotServed, "Страницы 9 нет"), K::PictureNotServed, "Страницы 9 нет"},
        {AppError::of(K::NoProgramFolder), K::NoProgramFolder, "не найдена папка программы"},
        {AppError::of(K::NoHomeFolder), K::NoHomeFolder,
         "не найдена домашняя папка: не заданы ни XDG_CONFIG_HOME/XDG_DATA_HOME, ни HOME"},
        {AppError::of(K::FolderNotSet), K::FolderNotSet, "папка не задана"},
        {AppError::of(K::System, "No space left on device"), K::System, "No space left on device"},
        {AppError::of(K::MenuNoWindow), K::MenuNoWindow, "меню: окна нет"},
        {AppError::of(K::MenuThemeItemsMissing, 2, 3), K::MenuThemeItemsMissing,
         "меню: оболочка вернула 2 пунктов темы из 3"},
        {AppError::of(K::UpdateOnlyForDistros), K::UpdateOnlyForDistros,
         "Обновление этим способом — только для Astra, Альта и РЕД ОС"},
        {AppError::of(K::UpdateFromSystemPackages), K::UpdateFromSystemPackages,
         "Здесь обновления Велкоры приходят с пакетами дистрибутива"},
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
        {AppError::of(K::UpdateToolFailedSaying, "apt-get", 100, "E: нет места"), K::UpdateToolFailedSaying,
         "Пакет не установлен: apt-get завершился с кодом 100: «E: нет места»"},
        {AppError::of(K::UpdateNotSigned), K::UpdateNotSigned, "Пакет не подписан ключом Велкоры"},
        {AppError::of(K::FontSetFailed, "нет шрифтов"), K::FontSetFailed, "нет шрифтов"},
        {AppError::of(K::FontSetEmpty), K::FontSetEmpty, "набор шрифтов пуст"},
        {AppError::of(K::NoSuchFace, "ptsans-bold"), K::NoSuchFace, "начертания «ptsans-bold» нет в наборе"},
        {AppError::of(K::OneWordWithoutSpaces), K::OneWordWithoutSpaces, "правится одно слово без пробелов"},
        {AppError::of(K::StaleRecognition), K::StaleRecognition, "распознавание устарело, откройте файл заново"},
        {AppError::of(K::NoRecognisedWord), K::NoRecognisedWord, "распознанного слова нет"},
        {AppError::of(K::PdfiumMissing), K::PdfiumMissing, "PDFium недоступен"},
        {AppError::of(K::PatchNotEncoded, "JPEG: нет памяти"), K::PatchNotEncoded, "JPEG: нет памяти"},
        {from_scan_edit_error({scanedit::ScanEditErrorKind::NoRoomForWord, "Строительство"}), K::NoRoomForScanWord,
         "слово «Строительство» не помещается до следующего слова строки даже сжатым до 60 %"},
        {AppError::of(K::ScannerSilent, "http://10.0.0.7/eSCL", "Timeout was reached"), K::ScannerSilent,
         "Сканер http://10.0.0.7/eSCL не отвечает: Timeout was reached"},
        {AppError::of(K::ScannerStatus, "http://10.0.0.7/eSCL", 404), K::ScannerStatus,
         "Сканер http://10.0.0.7/eSCL: ответ 404"},
        {AppError::of(K::ScannerReply, "ответ длиннее 10 МиБ"), K::ScannerReply, "ответ длиннее 10 МиБ"},
        {AppError::of(K::ScannerNotXml, "нет корневого элемента"), K::ScannerNotXml,
         "ответ сканера не XML: нет корневого элемента"},
        {AppError::of(K::ScannerNoSources), K::ScannerNoSources, "Сканер не сообщил ни одного источника"},
        {AppError::of(K::ScanAddressEmpty), K::ScanAddressEmpty, "Укажите адрес сканера"},
        {AppError::of(K::ScanNoConnection, "http://10.0.0.7/eSCL"), K::ScanNoConnection,
         "нет связи с http://10.0.0.7/eSCL"},
        {AppError::of(K::ScanAddressFailed, "10.0.0.7", "нет связи с http://10.0.0.7/eSCL"), K::ScanAddressFailed,
         "По адресу «10.0.0.7» сканер не ответил по eSCL: нет связи с http://10.0.0.7/eSCL"},
        {AppError::of(K::ScanFolderFailed, "No space left on device"), K::ScanFolderFailed,
         "Не создать папку для скана: No space left on device"},
        {AppError::of(K::BadScanFolder, "/tmp/x"), K::BadScanFolder, "Неверная папка скана: /tmp/x"},
        {AppError::of(K::UnknownScanner), K::UnknownScanner, "Неизвестный сканер"},
        {AppError::of(K::ScanSourceMissing), K::ScanSourceMissing, "Сканер не умеет такой источник"},
        {AppError::of(K::FeederEmpty), K::FeederEmpty, "Положите листы в автоподатчик"},
        {AppError::of(K::FeederJam), K::FeederJam, "В автоподатчике застряла бумага"},
        {AppError::of(K::JobNotAccepted, "Couldn't connect to server"), K::JobNotAccepted,
         "Сканер не принял задание: Couldn't connect to server"},
        {AppError::of(K::ScannerBusy), K::ScannerBusy, "Сканер занят: подождите и повторите"},
        {AppError::of(K::JobRefused, 400), K::JobRefused, "Сканер не принял задание: ответ 400"},
        {AppError::of(K::NoJobAddress), K::NoJobAddress, "Сканер не вернул адрес задания"},
        {AppError::of(K::PageNotReceived, "нет ответа за 180 с"), K::PageNotReceived,
         "Страница не получена: нет ответа за 180 с"},
        {AppError::of(K::PageStatus, 500), K::PageStatus, "Сканер ответил 500 вместо страницы"},
        {AppError::of(K::NextPageStatus, 500), K::NextPageStatus, "Сканер ответил 500 вместо следующей страницы"},
        {AppError::of(K::NoScannedPages), K::NoScannedPages, "Сканер не вернул ни одной страницы"},
        {AppError::of(K::ScanUnreadable, "JPEG: обрыв"), K::ScanUnreadable, "Скан не читается: JPEG: обрыв"},
        {AppError::of(K::ScanimageMissing), K::ScanimageMissing,
         "Не найдена программа scanimage (SANE). Установите пакет: Astra Linux — sane-utils, Альт — sane, РЕД ОС — "
         "sane-backends"},
        {AppError::of(K::SaneFailed, "scanimage: no SANE devices found"), K::SaneFailed,
         "Сканер: scanimage: no SANE devices found"},
        {AppError::of(K::SaneNoImage), K::SaneNoImage, "Сканер не вернул изображение"},
        {AppError::of(K::ScannerTimedOut), K::ScannerTimedOut, "Сканер не ответил вовремя"},
        {AppError::of(K::WiaUnavailable, "нет в этой системе"), K::WiaUnavailable,
         "Служба сканирования Windows (WIA) недоступна: нет в этой системе"},
        {AppError::of(K::ScanTaskFailed, "bad_alloc"), K::ScanTaskFailed, "Сканирование прервано: bad_alloc"},
        {AppError::of(K::PlatformAddressRefused, "http://x"), K::PlatformAddressRefused,
         "Адрес платформы должен начинаться с https:// и оканчиваться на /api/v1: http://x"},
        {AppError::of(K::PlatformNotSignedIn), K::PlatformNotSignedIn,
         "Войдите в аккаунт платформы Велкора: ИИ работает через неё."},
        {AppError::of(K::PlatformUnreachable, "тайм-аут"), K::PlatformUnreachable,
         "Нет связи с платформой Велкора: тайм-аут"},
        {AppError::of(K::PlatformSessionExpired), K::PlatformSessionExpired, "Сеанс входа истёк — войдите снова."},
        {AppError::of(K::SignInCodeExpired), K::SignInCodeExpired, "Код входа устарел — нажмите «Войти» ещё раз."},
        {AppError::of(K::SignInDenied), K::SignInDenied, "Вход отклонён на сайте."},
        {AppError::of(K::PlatformRefused, "Заблокировано"), K::PlatformRefused, "Заблокировано"},
        {AppError::of(K::SignInNotSaved), K::SignInNotSaved, "Вход не сохранён: хранилище паролей недоступно"},
        {AppError::of(K::SignInNotStarted), K::SignInNotStarted, "Вход не начат: нажмите «Войти»"},
        {AppError::of(K::PlatformModelsNotAdded), K::PlatformModelsNotAdded,
         "ИИ платформы ещё не настроен: модели пока не добавлены."},
        {AppError::of(K::PlatformModelsNotAddedYet), K::PlatformModelsNotAddedYet,
         "ИИ платформы ещё не настроен: модели пока не добавлены. Повторите позже."},
        {AppError::of(K::ProfileNotFound), K::ProfileNotFound, "Профиль не найден"},
        {AppError::of(K::ProfileNotPlatform), K::ProfileNotPlatform, "Профиль не платформы"},
        {AppError::of(K::PlatformProfileNotFound), K::PlatformProfileNotFound, "Профиль платформы не найден"},
        {AppError::of(K::EmptyMessage), K::EmptyMessage, "Пустое сообщение"},
        {AppError::of(K::AssistantNoProfile), K::AssistantNoProfile,
         "Ассистент не настроен: добавьте профиль в настройках"},
        {AppError::of(K::AssistantNotConfigured), K::AssistantNotConfigured,
         "Ассистент не настроен: укажите адрес и модель в настройках"},
        {AppError::of(K::ConsentNeeded, "example.invalid:8443"), K::ConsentNeeded, "consent:example.invalid:8443"},
        {AppError::of(K::AssistantBusy), K::AssistantBusy, "Ассистент ещё отвечает"},
        {AppError::of(K::AssistantStartFailed, "Resource temporarily unavailable"), K::AssistantStartFailed,
         "Не удалось запустить ассистента: Resource temporarily unavailable"},
        {AppError::of(K::ChatNotOpen), K::ChatNotOpen, "Чат не открыт"},
        {AppError::of(K::ChatNotFound), K::ChatNotFound, "Чат не найден"},
        {AppError::of(K::ChatTooLarge, "не открывается: файл 755 МБ больше предела 64 МБ"), K::ChatTooLarge,
         "Чат не открывается: файл 755 МБ больше предела 64 МБ"},
        {AppError::of(K::ProposalNotFound), K::ProposalNotFound, "Предложение не найдено"},
        {AppError::of(K::EditsForOtherTab), K::EditsForOtherTab,
         "Откройте вкладку документа, к которому относятся правки"},
        {AppError::of(K::RecognitionNotConnected), K::RecognitionNotConnected,
         "модуль распознавания ещё не подключён к программе"},
        {AppError::of(K::LayoutNotConnected), K::LayoutNotConnected,
         "модуль разметки страницы ещё не подключён к программе"},
        {AppError::of(K::RendererNotLoaded), K::RendererNotLoaded, "Движок отрисовки не загружен"},
        {AppError::of(K::PrinterRefusedJob), K::PrinterRefusedJob, "Принтер не принял задание"},
        {AppError::of(K::PrintAborted, "обрыв связи"), K::PrintAborted, "Печать прервана: обрыв связи"},
        {from_pdf_error(pdf::PdfError::no_such_page(7, 3)), K::Pdf, "страницы с номером 7 нет: в документе 3 стр."},
        {from_render_error({pdfium::RenderErrorKind::Unavailable, "нет pdfium"}), K::Render,
         "Растр недоступен: нет pdfium"},
        {from_image_error("PNG не разбирается: обрыв"), K::Image, "PNG не разбирается: обрыв"},
        {from_source_error({compare::SourceErrorKind::MissingPart, "docx: нет word/document.xml"}), K::CompareSource,
         "источник не прочитан: docx: нет word/document.xml"},
        {from_ocr_error(ostrel::ocr::OcrError::invalid_input("empty image")), K::Recognition,
         "распознавание: invalid input: empty image"},
        {from_ocr_engine_error(ocr::OcrEngineError{ocr::OcrEngineError::Kind::ModelsMissing, "/models"}), K::OcrEngine,
         "модели распознавания не найдены: /models"},
        {from_ocr_engine_error(ocr::OcrEngineError{ocr::OcrEngineError::Kind::RuntimeLoad, "libonnxruntime.so"}),
         K::OcrEngine, "ONNX Runtime не загрузился: libonnxruntime.so"},
        {from_markdown_error({velkora::pdfmd::PdfmdErrorKind::Page, 2, "поток не распаковывается"}), K::Markdown,
         "pdfmd: страница 2: поток не распаковывается"},
        {from_ai_error(velkora::ai::AiError::storage("нет места")), K::Assistant, "хранилище: нет места"},
    };
    // A set, because some kinds have more than one row: `OcrEngine` has two for different engine
    // errors, and `NoSuchFace` two for different names. Repeats collapse, so rows can stand in any
    // order and number. Comparing the number of rows with `kErrorKindCount` would not do the same
    // job, since one repeated kind could hide one that is left out.
    std::set<ErrorKind> seen;
    // Rows are taken by reference, which spares a copy of each error. They share no state but
    // `seen`, so a row can be added, moved or removed without affecting how the others are
    // checked.
    for (const Case& c : cases) {
        // The kind is checked apart from the text because the text does not always identify it:
        // `WordNotEditable`, `FontSetFailed` and `System` show just the value they were given, so
        // with equal values they would read alike. The expected text is added to the message so
        // that the failing row can be found in the table.
        EXPECT_EQ(c.error.kind(), c.kind) << c.text;
        // An exact comparison, so a Latin letter in place of a Cyrillic one that looks the same,
        // or another kind of quotation mark, is a mismatch. For mapped rows it also fixes which
        // details survive: `page_failure` leaves `/models` out of its text, while
        // `from_ocr_engine_error` puts it after a colon.
        EXPECT_EQ(c.error.text(), c.text);
        // Counts the kind the row expects, not the one the error reported. If the two differ, the
        // kind check above has already failed, and the missing-kind loop does not blame the row a
        // second time. The result of the insert is ignored because repeats are allowed here,
        // unlike the codes in the next test.
        seen.insert(c.kind);
    }
    // A kind added to the table without its case here fails.
    for (std::size_t i = 0; i < kErrorKindCount; ++i)
        EXPECT_TRUE(seen.contains(static_cast<ErrorKind>(i)))
            << "kind " << i << ": " << error_template(static_cast<ErrorKind>(i));
}

// An error is made only from its kind: no plain text becomes an error, and no error silently
// becomes a plain text, so a body cannot answer a text that is missing from the table.
static_assert(!std::is_constructible_v<AppError, std::string>);
// Needed beside the `std::string` check: a constructor taking `const char*` would accept a literal
// but not a `std::string`, so only this line would notice it. A constructor taking `std::string`
// trips both, since a literal converts to one. `is_constructible` counts explicit constructors as
// well, so adding `explicit` does not satisfy the rule. A breach stops the compilation of this
// test rather than failing when it runs.
static_assert(!std::is_constructible_v<AppError, const char*>);
// Asks about implicit conversion only, such as passing an error where a string parameter is
// expected or returning it from a function that returns a string. Such a conversion would drop the
// kind, and with it the code, without a trace in the source. Getting the text takes a visible call
// of `text()`.
static_assert(!std::is_convertible_v<AppError, std::string>);
// The same rule at the point where a command returns. A `std::expected` accepts
// `std::unexpected<G>` whenever its error type can be built from `G`, so this would break if
// `AppError` gained a string constructor, but also if the error type of `CommandResult` were
// changed to a string. The checks above look at `AppError` alone and would not notice the second
// case.
static_assert(!std::is_constructible_v<CommandResult, std::unexpected<std::string>>);

// The codes that the interface and the description name kinds by: one per kind, lower case with
// underscores, and those the interface tells apart as they were given.
TEST(AppError, EveryKindHasItsOwnStableCode) {
    // ASSERT and not EXPECT, because the loop below indexes the table up to `kErrorKindCount`
    // without a bounds check. With a shorter table it would read past the end, so the test has to
    // stop here. A longer table must stop it too, as its extra entries would never be visited.
    ASSERT_EQ(error_kinds().size(), kErrorKindCount);
    // Collects the codes seen so far to find repeats. It keeps views and not copies, so the codes
    // have to stay in place until the test ends.
    std::set<std::string_view> codes;
    // Counts by index rather than iterating over the entries, because the index has two uses: it
    // selects the row and it is the number of the kind that the row must describe.
    for (std::size_t i = 0; i < kErrorKindCount; ++i) {
        // Refers to the entry without copying it. `error_kinds()` is called again on each step, so
        // it has to hand out the same lasting table every time; a table built anew per call would
        // leave this reference dangling.
        const ErrorKindEntry& entry = error_kinds()[i];
        // Takes the position as the enum value, which needs enumerators numbered from 0 without
        // gaps and in the same order as the table. The two lookups below are compared against this
        // pairing. The first test relies on the same numbering when it looks for kinds without a
        // row.
        const auto kind = static_cast<ErrorKind>(i);
        // `insert` returns a pair whose second part is false when the value is already there. Of
        // two kinds with the same code, the later one in the table fails, and the message prints
        // the shared code, which is enough to search for both.
        EXPECT_TRUE(codes.insert(entry.code).second) << entry.code;
        // Finds the first character outside the allowed set, and `npos` means there is none. For
        // `no-page` it would return 2, the place of the hyphen, and the check fails; a capital
        // letter or a space fails in the same way. Digits are allowed too. The set is spelled out,
        // so the result does not depend on the locale.
        EXPECT_EQ(entry.code.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string_view::npos)
            << entry.code;
        // Lookup by kind has to give the same code as the row at that position. Other code asks by
        // kind, so without this check a correct table could still be paired with a lookup that
        // answers for a neighbouring kind.
        EXPECT_EQ(error_code(kind), entry.code);
        // Compares the template, which is the text before any values are filled in; the finished
        // texts belong to the first test. The name is printed on failure because it leads to the
        // enumerator, while the text alone may resemble that of another kind.
        EXPECT_EQ(error_template(kind), entry.text) << entry.name;
    }
    // Written as a literal on purpose. The loop only compares the table with its own lookups, so
    // renaming a code in the table would pass there and fail here. The code is separate from the
    // text of the same kind, which the first test expects in capitals as `PASSWORD_REQUIRED`;
    // changing one does not change the other.
    EXPECT_EQ(error_code(K::PasswordRequired), "password_required");
    // Pinned separately from the code above, since a caller has to tell a password that is still
    // needed from one that was refused.
    EXPECT_EQ(error_code(K::WrongPassword), "wrong_password");
    // The loop does not compare names with enumerators, so the two ends of the table are pinned by
    // name. A kind placed before `CommandFailed` would shift the number of every other kind, and
    // it fails here.
    EXPECT_EQ(error_kinds().front().name, "CommandFailed");
    // A kind appended after `Assistant` fails here even when its code and text are in order, so
    // this line has to be changed together with the table. A kind inserted between the two ends
    // passes both name checks and is caught only by the first test, which asks for its row.
    EXPECT_EQ(error_kinds().back().name, "Assistant");
}
