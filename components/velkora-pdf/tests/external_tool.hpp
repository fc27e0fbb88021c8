#pragma once
// Runs the outside PDF tools (qpdf, pdftotext, pdfinfo, pdfsig, certutil) from the tests, with an
// argument vector and never through a shell.

#include <string>

#include "velkora-test-support/outside_readers.hpp"
#include "velkora-test-support/run_tool.hpp"
#include "velkora-test-support/temp_folder.hpp"

namespace velkora::pdf::testing {

using velkora::testing::run_tool;
using velkora::testing::TempFolder;
using velkora::testing::ToolResult;

// `qpdf --check` of a file (with --password when one is given). Passes when qpdf exits with 0 and
// reports no warning; the output is kept for the failure message.
ToolResult qpdf_check(const std::string& path, const std::string& password = {});
bool qpdf_check_is_clean(const ToolResult& result);

// The text of `pdftotext -layout` of a file, or of one page (1-based) when `page` is not 0.
std::string pdftotext(const std::string& path, const std::string& user_password = {}, int page = 0);

}  // namespace velkora::pdf::testing
