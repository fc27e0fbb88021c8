/*
 * Pins down the text helpers and the JSON reader and writer by fixed input and output pairs:
 * ill-formed UTF-8 is replaced instead of refused, cuts fall between code points, and the strict
 * and plain parsers differ on repeated keys.
 */
#include "velkora/text.hpp"

#include <gtest/gtest.h>

#include "velkora/json_text.hpp"

using namespace velkora;

TEST(Text, LossyUtf8) {
    const std::string r = "\xEF\xBF\xBD";
    // The literal "a\xFF" "b" is split because a hex escape takes every hex digit after it, and b
    // is one.
    const std::pair<std::string, std::string> cases[] = {
        {"отчёт.pdf", "отчёт.pdf"},
        {"a\xFF" "b", "a" + r + "b"},
        {"\xC3", r},
        {"\xE2\x82", r},                        // truncated three-byte sequence: one replacement
        {"\xED\xA0\x80", r + r + r},            // a surrogate is three ill-formed bytes
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF4\x90\x80\x80", r + r + r + r},    // beyond U+10FFFF
        {"\xC0\xAF", r + r},                    // overlong
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(lossy_utf8(in), out);
}

TEST(Text, FirstCodePoints) {
    // Counts code points, not bytes: these three letters take six bytes.
    EXPECT_EQ(first_code_points("жёлтый", 3), "жёл");
    EXPECT_EQ(first_code_points("ab", 5), "ab");
    EXPECT_EQ(first_code_points("😀x", 1), "😀");
    EXPECT_EQ(first_code_points("", 2000), "");
}

TEST(Text, PdfExtension) {
    // Only the last suffix counts, in either case, and a name that is nothing but ".pdf" has no
    // extension.
    const std::pair<const char*, bool> cases[] = {
        {"/a/scan.PDF", true}, {"b.pdf", true},  {"c.Pdf", true},  {".pdf", false},
        {"..", false},         {"a.pdfx", false}, {"a", false},    {"/dir/", false},
        {"a.jpg.pdf", true},   {"a.pdf.jpg", false}, {"", false},
    };
    for (const auto& [path, pdf] : cases) EXPECT_EQ(has_pdf_extension(path), pdf) << path;
}

TEST(JsonText, CompactOutputEscapesOnlyWhatJsonNeeds) {
    EXPECT_EQ(dump_json(Json::array({"Документ \"1\"\\\n\t\x01", 1.5, nullptr})),
              R"(["Документ \"1\"\\\n\t\u0001",1.5,null])");
    EXPECT_EQ(dump_json(Json("\xFF")), "\"\xEF\xBF\xBD\"");
}

TEST(JsonText, StrictReading) {
    // Keys must be unique within one object only; the two "b" here sit in different objects.
    EXPECT_TRUE(parse_json_strict(R"({"a":{"b":1},"c":{"b":2}})"));
    EXPECT_EQ(parse_json_strict(R"({"a":{"b":1,"b":2}})").error(), "duplicate key \"b\"");
    // The plain parser accepts a repeated key and keeps its last value.
    EXPECT_EQ(dump_json(parse_json(R"({"b":1,"b":2})").value()), R"({"b":2})");
    // Nesting depth is limited: 600 levels are refused, 500 still parse.
    EXPECT_FALSE(parse_json(std::string(600, '[') + std::string(600, ']')));
    EXPECT_TRUE(parse_json(std::string(500, '[') + std::string(500, ']')));
    // Number kinds stay apart, so integer readers can refuse 3.0 and 3e0.
    EXPECT_TRUE(parse_json("3")->is_number_unsigned());
    EXPECT_TRUE(parse_json("-3")->is_number_integer());
    EXPECT_TRUE(parse_json("3.0")->is_number_float());
    EXPECT_TRUE(parse_json("3e0")->is_number_float());
}
