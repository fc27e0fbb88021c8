/*
 * Turns the outcome of a page rendering into a scheme answer: status 200 with the PNG, or 404 with
 * the failure text as plain UTF-8. A missing application state takes the same failure path, so it
 * needs no answer of its own.
 */
#include "velkora/page_images.hpp"

#include "velkora/app_state.hpp"
#include "velkora/documents/page_pictures.hpp"

namespace velkora {

SchemeAnswer page_image_answer(std::expected<std::string, std::string> png) {
    const bool ok = png.has_value();
    SchemeAnswer answer;
    answer.status = ok ? 200 : 404;
    answer.headers = {
        {"Cache-Control", "private, max-age=600"},
        {"Access-Control-Allow-Origin", "*"},
        {"Content-Type", ok ? "image/png" : "text/plain; charset=utf-8"},
    };
    // Only the side that `ok` names is moved from, and the answer shares ownership of the text.
    answer.body =
        std::make_shared<const std::string>(ok ? std::move(*png) : std::move(png.error()));
    return answer;
}

SchemeAnswer serve_page_image(const std::shared_ptr<AppState>& state, std::string_view path) {
    if (!state) return page_image_answer(std::unexpected(std::string(kAppNotReadyText)));
    return page_image_answer(page_image_png(*state, path));
}

}  // namespace velkora
