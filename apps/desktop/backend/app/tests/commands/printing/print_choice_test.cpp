// The print dialog's answer as velkora-cmd scripts it.

#include <gtest/gtest.h>

#include "velkora-json/json_text.hpp"
#include "velkora-app/print_choice_json.hpp"

namespace velkora::test_support {
namespace {

// Checks how the JSON of a scripted dialog answer becomes a PrintChoice. The result has two
// layers: the outer one tells whether the JSON could be read, the inner one whether the dialog was
// confirmed. One test compares a full choice and a minimal one with the expected values, the other
// feeds in malformed choices and expects the same kind of error for each.
TEST(PrintChoiceJson, ReadsEveryPartOfAChoice) {
    // JSON null is a cancelled dialog: a successful read that holds no choice, not an error.
    const auto cancelled = print_choice_from_json(nullptr);
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(cancelled->has_value());
    const auto read = print_choice_from_json(parse_json(R"({"printer": "test", "ranges": [[2, 0], [1, 2]],
        "pageSet": "even", "reverse": true,
        "copies": 2, "collate": true, "sides": "two-sided-long-edge", "media": "A4",
        "options": {"print-quality": "5", "ColorModel": "Gray"},
        "sheet": {"width": 612, "height": 792, "printableX": 18, "printableY": 12,
                  "printableWidth": 576, "printableHeight": 768, "dpiX": 600, "dpiY": 300}})")
                                                 .value());
    ASSERT_TRUE(read && *read) << (read ? "" : read.error().text());
    PrintChoice expected;
    expected.destination = PrintToPrinter{"test"};
    // Ranges count pages from 0 and keep their order and direction: {2, 0} is pages 3 to 1 and
    // must not be sorted into {0, 2}.
    expected.ranges = std::vector<PageRange>{{2, 0}, {1, 2}};
    expected.page_set = PageSet::Even;
    expected.reverse = true;
    expected.copies = 2;
    expected.collate = true;
    expected.sides = "two-sided-long-edge";
    expected.media = "A4";
    expected.printer_options = {{"print-quality", "5"}, {"ColorModel", "Gray"}};
    // In the order of the JSON keys: paper size, printable origin, printable size, then the two
    // resolutions. The margins are even: 18 + 576 + 18 = 612 and 12 + 768 + 12 = 792.
    expected.sheet = {612, 792, 18, 12, 576, 768, 600, 300};
    EXPECT_EQ(**read, expected);

    const auto file = print_choice_from_json(parse_json(R"({"file": "/tmp/out.pdf"})").value());
    ASSERT_TRUE(file && *file);
    EXPECT_EQ((*file)->destination, (std::variant<PrintToPrinter, PrintToFile>{PrintToFile{"/tmp/out.pdf"}}));
    // With only a destination given, the ranges stay unset and the sheet falls back to A4 at 300
    // dpi.
    EXPECT_EQ((*file)->ranges, std::nullopt);
    EXPECT_EQ((*file)->sheet, a4_sheet(300.0));
    EXPECT_EQ((*file)->page_set, PageSet::All);
    EXPECT_FALSE((*file)->reverse);
}

TEST(PrintChoiceJson, RefusesWhatItCannotRead) {
    // Each text is valid JSON, so the refusal comes from its meaning: no destination or two, a
    // wrong type, a range with one end or a fractional one, zero copies, an incomplete sheet, an
    // unknown page set.
    for (const char* text : {R"("test")", R"({})", R"({"printer": "a", "file": "b"})", R"({"printer": 1})",
                             R"({"file": "b", "ranges": [[1]]})", R"({"file": "b", "ranges": [[1.5, 2]]})",
                             R"({"file": "b", "copies": 0})", R"({"file": "b", "sheet": {"width": 1}})",
                             R"({"file": "b", "options": {"a": 1}})", R"({"file": "b", "pageSet": "odd pages"})",
                             R"({"file": "b", "pageSet": 1})", R"({"file": "b", "reverse": "yes"})"}) {
        const auto read = print_choice_from_json(parse_json(text).value());
        // Stops at the first text wrongly accepted, since the next line needs an error to read.
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(read.error().kind(), ErrorKind::InvalidArguments) << text;
    }
}

}  // namespace
}  // namespace velkora::test_support
