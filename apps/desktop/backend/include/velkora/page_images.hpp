#pragma once
// The page-picture route of the velkora scheme: GET velkora://localhost/page/<doc>/<page>/<width>.
//
// The window hands every request to a thread of its own, which calls serve_page_image and passes
// the answer back to the web view; nothing here touches the toolkit.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "velkora/scheme_answer.hpp"

namespace velkora {

struct AppState;

// The answer for a rendered picture or its failure: 200 "image/png" with the PNG bytes, or 404
// "text/plain; charset=utf-8" with the error text. Both carry "Cache-Control" ("private,
// max-age=600"), "Access-Control-Allow-Origin" ("*") and "Content-Type", in that order.
SchemeAnswer page_image_answer(std::expected<std::string, std::string> png);

// Answers one request; `path` is the request's path without the query ("/" when it had none).
// `state` is null only before setup has run. Runs on the request's own thread and takes the
// locks of the documents and of PDFium as rendering needs them.
SchemeAnswer serve_page_image(const std::shared_ptr<AppState>& state, std::string_view path);

inline constexpr std::string_view kAppNotReadyText = "Программа ещё не готова";

}  // namespace velkora
