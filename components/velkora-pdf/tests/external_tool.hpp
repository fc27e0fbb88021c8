#pragma once
// Runs the outside PDF tools (qpdf, pdftotext, pdfinfo, pdfsig, certutil) from the tests, with an
// argument vector and never through a shell.

#include <filesystem>
#include <string>
#include <vector>

namespace velkora::pdf::testing {

struct ToolResult {
    int exit_code = -1;  // -1 when the program could not be started or did not exit normally
    std::string output;  // standard output followed by standard error
};

// Runs arguments[0], found on PATH, with standard input from /dev/null, and waits for it.
ToolResult run_tool(const std::vector<std::string>& arguments);

// `qpdf --check` of a file (with --password when one is given). Passes when qpdf exits with 0 and
// reports no warning; the output is kept for the failure message.
ToolResult qpdf_check(const std::string& path, const std::string& password = {});
bool qpdf_check_is_clean(const ToolResult& result);

// The text of `pdftotext -layout` of a file, or of one page (1-based) when `page` is not 0.
std::string pdftotext(const std::string& path, const std::string& user_password = {},
                      int page = 0);

// A fresh folder under the system's temporary folder, removed with everything in it when the
// value goes away.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `bytes` to a file of that name in the folder and answers its path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

}  // namespace velkora::pdf::testing
