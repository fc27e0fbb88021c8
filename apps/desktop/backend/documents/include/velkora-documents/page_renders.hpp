#pragma once
// Page pictures of open documents, drawn by PDFium through one render path: the page-image
// requests of the window, thumbnails and the harness of velkora-cmd all come here.
//
// The document's lock is held only while the page is checked and the bytes of its current
// revision are taken (made once per revision and shared); PDFium draws under the PDFium lock
// alone, from a render source keyed by the document id and that revision, and the PNG is
// encoded with no lock held.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/session.hpp"

namespace velkora {

struct DocumentServices;

// Page-image answers slower than this are logged.
inline constexpr std::int64_t kSlowPageImageMilliseconds = 300;

// A page picture as PNG and the revision of the document bytes it was drawn from.
struct RenderedPage {
    std::string png;
    std::uint64_t revision = 0;
};

// Draws page `page` of the locked document at `width` pixels (not clamped here); the lock is
// released before PDFium draws. A page whose content the reader refused past a limit is never
// handed to PDFium: its picture is blank paper of the same size, and the log says why
// ("«{name}»: страница {n} не нарисована: {reason}"). Errors: the text of `document`, "Страницы {} нет", the text of
// the document's bytes, "Растр недоступен: …", "Страница не отрисована: …".
std::expected<RenderedPage, AppError> draw_document_page(DocumentServices& services,
                                                         std::expected<DocumentLock, AppError> document,
                                                         std::uint64_t page, std::uint32_t width);

// The picture a page-image request asks for: `path` is "/page/<doc>/<page>/<width>" (or
// "thumb" in place of "page") without the query, or "/band/<doc>/<page>/<width>/<row>/<rows>"
// for those rows of that picture across its width, with the same pixels (rows past the
// picture's end are left out; a band with none left fails with "Страница не отрисована: полоса
// вне картинки"). The width is clamped to 64..4000; the document is looked for among the tabs,
// then among the documents a comparison keeps. Logs "медленно: картинка {} за {} мс" when a
// picture took longer than 300 ms. Errors: "неверный адрес картинки: {path}", "Документ
// закрыт", and those of draw_document_page. Runs on the request's own thread.
std::expected<RenderedPage, AppError> page_image_png(DocumentServices& services, std::string_view path);

// Why the picture of page `page` is blank paper rather than drawn by PDFium: the reader refused
// the page's content past a limit (pdf::page_drawing_refusal), in the text the window shows for
// a page that failed to draw ("Страница не отрисована: файл повреждён: …"); none for a page that
// is drawn. The caller holds the document's lock; a page without a kept verdict is read once.
std::optional<std::string> page_drawing_refusal_text(const OpenDocument& document, std::uint64_t page);

// The thumbnail of page `page` of the active document as "data:image/png;base64,…". Errors:
// "Файл не открыт", and those of draw_document_page.
std::expected<std::string, AppError> page_thumbnail_url(DocumentServices& services, std::uint64_t page);

}  // namespace velkora
