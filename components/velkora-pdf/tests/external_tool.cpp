/*
 * Builds the argument lists for qpdf and pdftotext, hands them to run_tool and returns or judges
 * what the tools print.
 */
#include "external_tool.hpp"

#include <string>
#include <vector>

namespace velkora::pdf::testing {

ToolResult qpdf_check(const std::string& path, const std::string& password) {
    std::vector<std::string> arguments{"qpdf"};
    if (!password.empty()) arguments.push_back("--password=" + password);
    arguments.push_back("--check");
    arguments.push_back(path);
    return run_tool(arguments);
}

bool qpdf_check_is_clean(const ToolResult& result) {
    // The exit code alone does not decide: the output must also hold qpdf's statement of success,
    // so empty output counts as a failure.
    return result.exit_code == 0 && result.output.find("WARNING") == std::string::npos &&
           result.output.find("No syntax or stream encoding errors") != std::string::npos;
}

std::string pdftotext(const std::string& path, const std::string& user_password, int page) {
    std::vector<std::string> arguments{"pdftotext", "-q", "-layout"};
    if (!user_password.empty()) {
        arguments.push_back("-upw");
        arguments.push_back(user_password);
    }
    // Both ends of the range get the same number, so page 2 becomes -f 2 -l 2.
    if (page != 0) {
        arguments.push_back("-f");
        arguments.push_back(std::to_string(page));
        arguments.push_back("-l");
        arguments.push_back(std::to_string(page));
    }
    arguments.push_back(path);
    // A dash as the output name sends the text to standard output, where run_tool collects it.
    arguments.push_back("-");
    return run_tool(arguments).output;
}

}  // namespace velkora::pdf::testing
