#pragma once
// Page pictures of open documents, drawn by PDFium.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velkora {

struct AppState;

// The PNG picture a page-image request asks for: `path` is "/page/<doc>/<page>/<width>" (or
// "thumb" in place of "page") without the query. The width is clamped to 64..4000; the document
// is looked for among the tabs, then among the documents a comparison keeps. Holds the documents
// lock only while it copies the document's bytes and the PDFium lock only while PDFium draws; the
// PNG is encoded with no lock held. Logs "медленно: картинка {} за {} мс" when a picture took
// longer than 300 ms. Errors: "неверный адрес картинки: {path}", "Документ закрыт", "Страницы {}
// нет", the text of the document's bytes, "Растр недоступен: …", "Страница не отрисована: …".
// Runs on the request's own thread.
std::expected<std::string, std::string> page_image_png(AppState& state, std::string_view path);

// The thumbnail of page `page` of the active document as "data:image/png;base64,…", drawn while
// the documents lock is held. Errors: "Файл не открыт", "Страницы {} нет", the rendering texts.
std::expected<std::string, std::string> page_thumbnail_url(AppState& state, std::uint64_t page);

}  // namespace velkora
