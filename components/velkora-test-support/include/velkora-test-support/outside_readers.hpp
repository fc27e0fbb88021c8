#pragma once
// What outside readers say about a PDF file the code wrote: pdftotext (in its default layout mode),
// pdftoppm and mutool draw read every page and print what they stumble over in the content
// (poppler's "Syntax Error: Unknown operator …", mutool's "error: …" and "warning: …"), and qpdf
// --check reads the file's structure, which does not include page content. A file qpdf calls
// clean may still draw nothing below a broken operator; the three readers see that.
//
// Complaints the file the written one was made from gives as well do not count: a producer's own
// quirks are not the code's fault. The original's complaints are read once per path and kept.
// Safe to call from several threads at once.

#include <filesystem>
#include <string>

namespace velkora::testing {

struct ReaderOptions {
    std::filesystem::path original;  // the file the written one was made from; none: no baseline
    std::string password;            // the user password the file opens with, if any
};

// The readers' complaints about `file` that they do not make about the original too, one line
// each ("pdftoppm: Syntax Error (856): Unknown operator 'Tf84.6283'"), or empty when every reader
// read the file quietly. Lines are matched with the original's with their numbers (offsets,
// object numbers, counts) left out, as many times as the original gives them. A reader that
// cannot be started or that fails is a complaint too.
std::string outside_reader_complaints(const std::filesystem::path& file, const ReaderOptions& options = {});

}  // namespace velkora::testing
