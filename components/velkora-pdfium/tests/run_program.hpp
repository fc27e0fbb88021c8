#pragma once
// Runs an outside program for the tests and benchmarks.

#include <filesystem>
#include <string>
#include <vector>

namespace velkora::pdfium::testing {

// Runs a program found on PATH with the arguments, without a shell, and waits for it. Its
// standard output goes to `output`, its error output nowhere. The exit status, or -1 when it
// could not be started or did not exit normally.
int run_program(const std::vector<std::string>& arguments,
                const std::filesystem::path& output = "/dev/null");

}  // namespace velkora::pdfium::testing
