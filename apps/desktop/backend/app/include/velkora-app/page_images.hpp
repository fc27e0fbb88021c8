#pragma once
// The page-picture route of the velkora scheme: GET velkora://localhost/page/<doc>/<page>/<width>
// with the query v=<revision> that the page adds.
//
// The window hands every request to a thread of its own, which calls serve_page_image and passes
// the answer back to the web view; nothing here touches the toolkit.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/page_renders.hpp"
#include "velkora-app/scheme_answer.hpp"

namespace velkora {

struct DocumentServices;

// The revision that a request's query names ("v=<digits>" among "&"-separated parts), if any.
std::optional<std::uint64_t> query_revision(std::string_view query);

// The answer for a rendered picture or its failure: 200 "image/png" with the PNG bytes, or 404
// "text/plain; charset=utf-8" with the error text. Both carry "Cache-Control",
// "Access-Control-Allow-Origin" ("*") and "Content-Type", in that order. Only a picture of the
// revision the address names may be kept by the web view ("private, max-age=600"); a failure,
// or a picture drawn from another revision than the address names, is sent "no-store", so that
// it never stands for that address later.
SchemeAnswer page_image_answer(std::expected<RenderedPage, AppError> picture,
                               std::optional<std::uint64_t> address_revision);

// Answers one request; `path` is the request's path without the query ("/" when it had none),
// `query` the query without its "?". `services` is null only before setup has run. Runs on the
// request's own thread and takes the locks of the document and of PDFium as rendering needs
// them.
SchemeAnswer serve_page_image(const std::shared_ptr<DocumentServices>& services, std::string_view path,
                              std::string_view query = {});

inline constexpr std::string_view kKeptPictureCaching = "private, max-age=600";
inline constexpr std::string_view kUnkeptAnswerCaching = "no-store";

}  // namespace velkora
