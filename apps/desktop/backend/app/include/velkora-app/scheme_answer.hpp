#pragma once
// Answers of the window's custom schemes, built without the toolkit: the shell copies status,
// headers (in order) and body into the web view's response.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velkora {

class UiFiles;

struct SchemeAnswer {
    int status = 200;
    // In the order they are sent; "Content-Type" is always among them.
    std::vector<std::pair<std::string, std::string>> headers;
    std::shared_ptr<const std::string> body;

    // The value of the first header of that name (ASCII case ignored), or "".
    std::string_view header(std::string_view name) const;
};

// The answer to a request for a file of the user interface: 200 with the file and its type (the
// HTML pages with the content security policy `csp`), or 404 with a Russian text.
SchemeAnswer ui_file_answer(const UiFiles& files, std::string_view request_path, std::string_view csp);

}  // namespace velkora
