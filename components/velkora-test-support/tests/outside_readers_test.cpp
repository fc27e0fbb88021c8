// The outside readers' complaints: a page whose content runs two operators together is reported
// by every reader that reads content, not by qpdf; what the original already gives does not count.

#include "velkora-test-support/outside_readers.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-test-support/temp_folder.hpp"

namespace velkora::testing {
namespace {

// A one-page PDF file showing `content` in Helvetica, with a correct cross-reference table.
std::string one_page_pdf(const std::string& content) {
    // Object i of the file is entry i - 1 here, and the references such as "4 0 R" rely on that
    // order. Length counts the content alone, without the line break before endstream.
    const std::vector<std::string> objects = {
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>",
        "<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "\nendstream",
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
    };
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is written: the header has 9 bytes, so object 1
        // starts at 9.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // Five objects make six entries, since the table begins with the free entry 0; Size in the
    // trailer counts it too.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        // An entry must have exactly 20 bytes, so the offset is padded to ten digits: 9 becomes
        // "0000000009 00000 n " and the line break.
        out += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    out += "trailer\n<</Size " + std::to_string(objects.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

TEST(OutsideReaders, OperatorsRunTogetherAreReportedByEveryContentReader) {
    TempFolder folder("velkora-readers");
    const std::string clean = folder.write("clean.pdf", one_page_pdf("BT /F1 9 Tf 10 10 Td [(a)] TJ ET"));
    // Differs from the clean page only in the missing blank after Tf, so the complaints can come
    // from nothing else.
    const std::string broken = folder.write("broken.pdf", one_page_pdf("BT /F1 9 Tf77.6873 Tz 10 10 Td [(a)] TJ ET"));
    EXPECT_EQ(outside_reader_complaints(clean), "");
    const std::string complaints = outside_reader_complaints(broken, {clean, {}});
    for (const std::string reader : {"pdftotext: ", "pdftoppm: ", "mutool: "})
        EXPECT_NE(complaints.find(reader), std::string::npos) << reader << " in\n" << complaints;
    EXPECT_NE(complaints.find("Unknown operator 'Tf77.6873'"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("qpdf: "), std::string::npos) << complaints;
}

TEST(OutsideReaders, ComplaintsTheOriginalGivesDoNotCount) {
    TempFolder folder("velkora-readers");
    // The original's own fault moves to another offset in the rewritten file; a second one does
    // not appear in the original.
    const std::string original = folder.write("original.pdf", one_page_pdf("BT /F1 9 Tf 1 foo (a) Tj ET"));
    // The added operators move "foo" from byte 14 of the content to byte 27, while the fault stays
    // the same.
    const std::string moved = folder.write("moved.pdf", one_page_pdf("q Q BT /F1 9 Tf 10 10 Td 1 foo (a) Tj ET"));
    const std::string more = folder.write("more.pdf", one_page_pdf("BT /F1 9 Tf 1 foo 2 foo (a) Tj ET"));
    // The original has to give complaints by itself, or the empty result below would prove
    // nothing.
    EXPECT_NE(outside_reader_complaints(original), "");
    EXPECT_EQ(outside_reader_complaints(moved, {original, {}}), "");
    // The same unknown operator occurs twice here and once in the original, so one known complaint
    // must not cover both.
    const std::string complaints = outside_reader_complaints(more, {original, {}});
    EXPECT_NE(complaints.find("pdftotext: "), std::string::npos) << complaints;
    EXPECT_NE(complaints.find("foo"), std::string::npos) << complaints;
}

TEST(OutsideReaders, AFileNoReaderCanOpenIsAComplaint) {
    TempFolder folder("velkora-readers");
    // The file ends inside its first object, with no pages and no cross-reference table. Here qpdf
    // has to complain as well, because the structure is broken and not just the content.
    const std::string cut = folder.write("cut.pdf", "%PDF-1.4\n1 0 obj\n<<");
    const std::string complaints = outside_reader_complaints(cut);
    for (const std::string reader : {"qpdf: ", "pdftotext: ", "pdftoppm: ", "mutool: "})
        EXPECT_NE(complaints.find(reader), std::string::npos) << reader << " in\n" << complaints;
}

}  // namespace
}  // namespace velkora::testing
