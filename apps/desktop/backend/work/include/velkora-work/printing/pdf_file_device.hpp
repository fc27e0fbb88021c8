#pragma once
// The PDF file printer: the pages go into a PDF of `sheet`-sized pages that replaces the file at
// `path` through the safe writer once the document ends; a dropped document writes nothing.
// Also the self-test's printer, on an A4 portrait sheet printable to its edges at 300 dpi.

#include <filesystem>
#include <memory>

#include "velkora-work/printing/print_device.hpp"

namespace velkora {

// end_doc's errors: PrintAborted with cairo's text; those of write_file_safely (the old file
// stays as it was).
std::unique_ptr<PrintDevice> make_pdf_file_device(std::filesystem::path path, const PrintSheet& sheet);

// The sheet of the self-test's file printer: A4 portrait, no margins, 300 dpi (2480 × 3508 pixels).
PrintSheet selftest_print_sheet();

}  // namespace velkora
