/*
 * Checks text helpers that must respect character boundaries and file names: repairing ill-formed
 * UTF-8, cutting by code points and recognising a PDF path.
 */
#include "velkora-app-base/text.hpp"

#include <gtest/gtest.h>

using namespace velkora;

TEST(Text, LossyUtf8) {
    const std::string r = "\xEF\xBF\xBD";
    // A cut-off but valid beginning, E2 82, gives one replacement; in ED A0 80 the second byte
    // cannot follow the first, so each byte gets its own.
    const std::pair<std::string, std::string> cases[] = {
        {"отчёт.pdf", "отчёт.pdf"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xC3", r},
        {"\xE2\x82", r},              // truncated three-byte sequence: one replacement
        {"\xED\xA0\x80", r + r + r},  // a surrogate is three ill-formed bytes
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
        {"\xC0\xAF", r + r},                  // overlong
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(lossy_utf8(in), out);
}

TEST(Text, FirstCodePoints) {
    // Three code points are six bytes here, so counting bytes would keep less.
    EXPECT_EQ(first_code_points("жёлтый", 3), "жёл");
    EXPECT_EQ(first_code_points("ab", 5), "ab");
    EXPECT_EQ(first_code_points("😀x", 1), "😀");
    EXPECT_EQ(first_code_points("", 2000), "");
}

TEST(Text, PdfExtension) {
    // Only the last extension counts, in either case; a bare ".pdf" is a name without one.
    const std::pair<const char*, bool> cases[] = {
        {"/a/scan.PDF", true}, {"b.pdf", true},      {"c.Pdf", true}, {".pdf", false},
        {"..", false},         {"a.pdfx", false},    {"a", false},    {"/dir/", false},
        {"a.jpg.pdf", true},   {"a.pdf.jpg", false}, {"", false},
    };
    for (const auto& [path, pdf] : cases) EXPECT_EQ(has_pdf_extension(path), pdf) << path;
}
