/*
 * Answers requests for page pictures with the PNG or with an error text. serve_page_image renders
 * the page from the path and reads the revision from the query; page_image_answer then compares
 * the two revisions to choose the caching header.
 */
#include "velkora-app/page_images.hpp"

#include <charconv>

#include "velkora-documents/services.hpp"

namespace velkora {

// The first "v=" part decides: "x=1&v=12" gives 12, while "v=", "v=12a" and a number beyond 64
// bits give nullopt even if another "v=" follows.
std::optional<std::uint64_t> query_revision(std::string_view query) {
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view part = query.substr(0, end);
        if (part.starts_with("v=")) {
            const std::string_view digits = part.substr(2);
            std::uint64_t value = 0;
            const auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            // from_chars stops at the first character that is no digit, so the end position must
            // be checked too; otherwise "12a" would pass as 12.
            if (error == std::errc() && at == digits.data() + digits.size() && !digits.empty()) return value;
            return std::nullopt;
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

SchemeAnswer page_image_answer(std::expected<RenderedPage, AppError> picture,
                               std::optional<std::uint64_t> address_revision) {
    const bool ok = picture.has_value();
    // A picture of revision 5 requested as "v=4" must not be kept, or the address of revision 4
    // would go on showing the newer page.
    const bool keep = ok && (!address_revision || *address_revision == picture->revision);
    SchemeAnswer answer;
    answer.status = ok ? 200 : 404;
    answer.headers = {
        {"Cache-Control", std::string(keep ? kKeptPictureCaching : kUnkeptAnswerCaching)},
        {"Access-Control-Allow-Origin", "*"},
        {"Content-Type", ok ? "image/png" : "text/plain; charset=utf-8"},
    };
    // The picture is moved from here, so its revision has to be read before this point.
    answer.body = std::make_shared<const std::string>(ok ? std::move(picture->png)
                                                         : std::move(picture.error()).take_text());
    return answer;
}

SchemeAnswer serve_page_image(const std::shared_ptr<DocumentServices>& services, std::string_view path,
                              std::string_view query) {
    // Until the services exist the answer is the same kind of 404 with a text body as for a failed
    // render.
    if (!services) return page_image_answer(std::unexpected(AppError::of(ErrorKind::AppNotReady)), std::nullopt);
    return page_image_answer(page_image_png(*services, path), query_revision(query));
}

}  // namespace velkora
