#pragma once
// Runs outside programs (qpdf, pdftotext, pdftoppm, …) from tests and benchmarks: found on PATH,
// given an argument vector, never a shell; standard input is /dev/null.

#include <filesystem>
#include <string>
#include <vector>

namespace velkora::testing {

struct ToolResult {
    int exit_code = -1;  // -1 when the program could not be started or did not exit normally
    std::string output;  // standard output followed by standard error
};

// Runs arguments[0] and waits for it, keeping what it printed.
ToolResult run_tool(const std::vector<std::string>& arguments);

// Runs arguments[0] with its standard output dropped, keeping what it printed on its error output.
ToolResult run_tool_for_errors(const std::vector<std::string>& arguments);

// Runs arguments[0] with its standard output written to `output` and its error output dropped.
// Answers the exit status, or -1 as above.
int run_tool_to_file(const std::vector<std::string>& arguments, const std::filesystem::path& output = "/dev/null");

}  // namespace velkora::testing
