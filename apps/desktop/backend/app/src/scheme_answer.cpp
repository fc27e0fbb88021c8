/*
 * Builds the answers for the embedded interface files and looks up headers in an answer.
 */
#include "velkora-app/scheme_answer.hpp"

#include <fmt/format.h>

#include "velkora-app-base/text.hpp"
#include "velkora-app/ui_files.hpp"

namespace velkora {

// The first match wins, ignoring ASCII case. The view points into this answer's headers and must
// not outlive it; a missing header and an empty one look the same.
std::string_view SchemeAnswer::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equal_ascii_case(key, name)) return value;
    }
    return {};
}

SchemeAnswer ui_file_answer(const UiFiles& files, std::string_view request_path, std::string_view csp) {
    const UiFile* file = files.find(request_path);
    if (file == nullptr) {
        return {404,
                {{"Content-Type", "text/plain; charset=utf-8"}},
                std::make_shared<const std::string>(fmt::format("Нет файла интерфейса «{}»", request_path))};
    }
    // The body is shared with the file table, not copied for each request.
    SchemeAnswer answer{200, {{"Content-Type", std::string(file->content_type)}}, file->body};
    // The policy governs documents, so only HTML pages carry it.
    if (file->content_type.starts_with("text/html")) {
        answer.headers.emplace_back("Content-Security-Policy", std::string(csp));
    }
    return answer;
}

}  // namespace velkora
