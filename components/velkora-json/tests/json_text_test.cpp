/*
 * Pins the behaviour of the JSON text functions in both directions. On the writing side dump_json
 * is the reference: the size function, the piecewise appenders and the bounds are compared with
 * what it produces. On the reading side texts go through the strict, lenient, configurable and
 * key-sorting readers, and both the accepted value and the kind, text or Russian reason of a
 * refusal are checked. Each test builds its own inputs, so they can run in any order.
 */
#include "velkora-json/json_text.hpp"

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace velkora;

namespace {

// One array inside another, the outermost counted as the first level: nested(2) is "[[]]".
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

}  // namespace

TEST(JsonText, CompactOutputEscapesOnlyWhatJsonNeeds) {
    EXPECT_EQ(dump_json(Json::array({"Документ \"1\"\\\n\t\x01", 1.5, nullptr})),
              R"(["Документ \"1\"\\\n\t\u0001",1.5,null])");
    // 0xFF can't occur in UTF-8, so it is written as U+FFFD, three bytes, instead of making the
    // call fail.
    EXPECT_EQ(dump_json(Json("\xFF")), "\"\xEF\xBF\xBD\"");
}

// The size worked out is that of the text for well-formed values, nested and escaped alike.
TEST(JsonText, TextSizeIsTheLengthOfTheText) {
    // 0x1f is the last control JSON requires to be escaped and 0x7f needs no escape, so the size
    // must change rule between them.
    const Json values[] = {
        Json::array({"Документ \"1\"\\\n\t\x01\x1f\x7f", 1.5, -3, 18446744073709551615u, nullptr, true, false}),
        Json{{"ключ", Json::object()}, {"b", Json::array()}, {"c", {{"d", Json::array({1, "два", Json::array({})})}}}},
        Json(""),
        Json(0.1),
    };
    for (const Json& value : values) {
        EXPECT_EQ(json_text_size(value), dump_json(value).size()) << dump_json(value);
        // nlohmann::json orders its keys, so this measures a second value type as well as another
        // member order.
        const nlohmann::json sorted = nlohmann::json::parse(dump_json(value));
        EXPECT_EQ(json_text_size(sorted), dump_json(sorted).size()) << dump_json(sorted);
    }
}

// The pieces are written byte for byte as dump_json writes them. Every text of up to four bytes
// drawn from the bytes where escaping and UTF-8 decoding change (controls, the escaped
// characters, the ends of each lead and continuation range, bytes never valid) is compared, so
// each way a sequence can be cut short, be overlong, be a surrogate or lie beyond U+10FFFF is met
// after every kind of character.
TEST(JsonText, WrittenPiecesAreWhatDumpWrites) {
    using namespace std::string_literals;
    // The s suffix takes the length from the literal; without it the leading NUL would leave the
    // string empty. The 34 bytes give 34^4 = 1,336,336 texts of four bytes alone.
    const std::string bytes =
        "\x00\x08\x09\x0a\x0c\x0d\x1f !\"/\\\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf"
        "\xe0\xe1\xec\xed\xee\xef\xf0\xf1\xf4\xf5\xff"s;
    std::string text;
    std::string written;
    // ASSERT_EQ returns from the lambda only, so the loops carry on after a mismatch. The clear is
    // needed because append_json_string adds to what is already there.
    const auto check = [&] {
        written.clear();
        append_json_string(written, text);
        ASSERT_EQ(written, dump_json(Json(text))) << testing::PrintToString(text);
    };
    for (const char a : bytes) {
        for (const char b : bytes) {
            for (const char c : bytes) {
                for (const char d : bytes) {
                    text = {a, b, c, d};
                    check();
                }
                text = {a, b, c};
                check();
            }
            text = {a, b};
            check();
        }
    }
    // The loops never produce the empty text. The second one mixes two- and four-byte characters
    // and ends in a three-byte sequence cut after two bytes.
    for (const std::string& whole : {std::string(), std::string("Ёлка «ёж» \xf0\x9f\x93\x84 \xe2\x82")}) {
        text = whole;
        check();
    }

    // 7 and 10 lie on either side of the step to two digits, 4294967296 is the first value too
    // large for 32 bits, and UINT64_MAX has the full 20 digits.
    const std::uint64_t numbers[] = {0, 7, 10, 4294967296, UINT64_MAX};
    written.clear();
    append_json_numbers(written, numbers);
    EXPECT_EQ(written, dump_json(Json(std::vector<std::uint64_t>(std::begin(numbers), std::end(numbers)))));
    written.clear();
    append_json_numbers(written, {});
    EXPECT_EQ(written, "[]");
    EXPECT_LE(dump_json(Json(UINT64_MAX)).size(), kJsonNumberBound);
    // The bound is reached exactly: one control byte becomes six characters, plus two quotes,
    // which makes 8.
    EXPECT_EQ(dump_json(Json("\x01")).size(), json_string_bound(1));
}

TEST(JsonText, StrictReading) {
    // The same key in sibling objects is no repeat; only keys within one object are compared.
    EXPECT_TRUE(parse_json_strict(R"({"a":{"b":1},"c":{"b":2}})"));
    EXPECT_EQ(parse_json_strict(R"({"a":{"b":1,"b":2}})").error(),
              (JsonError{JsonErrorKind::RepeatedKey, "duplicate key \"b\""}));
    // The lenient reader accepts the repeat and the last value wins.
    EXPECT_EQ(dump_json(parse_json(R"({"b":1,"b":2})").value()), R"({"b":2})");
    EXPECT_EQ(parse_json(nested(600)).error().kind, JsonErrorKind::TooDeep);
    EXPECT_TRUE(parse_json(nested(500)));
    // Number kinds stay apart, so integer readers can refuse 3.0 and 3e0.
    EXPECT_TRUE(parse_json("3")->is_number_unsigned());
    EXPECT_TRUE(parse_json("-3")->is_number_integer());
    EXPECT_TRUE(parse_json("3.0")->is_number_float());
    EXPECT_TRUE(parse_json("3e0")->is_number_float());
}

TEST(JsonText, ErrorsNameTheirKind) {
    // The repeated key carries equal values, which still counts as a repeat.
    const std::pair<std::string, JsonErrorKind> cases[] = {
        {"\xEF\xBB\xBF{}", JsonErrorKind::ByteOrderMark},
        {"{} x", JsonErrorKind::Syntax},
        {"", JsonErrorKind::Syntax},
        {R"({"a":1,"a":1})", JsonErrorKind::RepeatedKey},
    };
    for (const auto& [text, kind] : cases) {
        const auto read = parse_json_strict(text);
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(read.error().kind, kind) << text;
        EXPECT_FALSE(read.error().text.empty());
    }
    EXPECT_EQ(parse_json_strict("\xEF\xBB\xBF{}").error().text, "syntax error: unexpected byte-order mark");
    EXPECT_TRUE(parse_json_strict(" \t\r\n{} \n"));
}

// The reasons a user reads are Russian and keep the position the library names.
TEST(JsonText, ErrorReasonsAreRussianWithTheirPosition) {
    // Positions count from 1 on each line, and a text that breaks off is reported just past its
    // end: the 8 bytes of {"a":[1, give position 9. Texts holding a NUL are built with an explicit
    // length, since construction from the bare literal would stop at that byte.
    const std::pair<std::string, std::string> cases[] = {
        {"<html>", "ошибка синтаксиса в строке 1, позиции 1"},
        {"{\"a\":1}\n x", "ошибка синтаксиса в строке 2, позиции 2"},
        {"", "текст обрывается в строке 1, позиции 1"},
        {"{\"a\":[1,", "текст обрывается в строке 1, позиции 9"},
        // The library would end the text at a NUL byte and drop what follows it.
        {std::string("{\"a\":1}\n\0{}", 10), "ошибка синтаксиса в строке 2, позиции 1"},
        {std::string("{\"a\":\"x\0y\"}", 11), "ошибка синтаксиса в строке 1, позиции 8"},
        {"\xEF\xBB\xBF{}", "текст начинается с метки порядка байтов"},
        {R"({"a":1,"a":1})", "ключ «a» повторяется"},
        {std::string(600, '[') + std::string(600, ']'), "слишком глубокая вложенность"},
    };
    for (const auto& [text, reason] : cases) {
        const auto read = parse_json_strict(text);
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(json_error_reason(read.error()), reason) << read.error().text;
    }
    // A Shape error has one fixed reason; the English detail in its text does not reach the user.
    EXPECT_EQ(json_error_reason(JsonError{JsonErrorKind::Shape, "missing field `id` at profile"}),
              "данные не того вида");
}

TEST(JsonText, DepthLimitCountsTheOutermostLevel) {
    // The empty last member means no per-object decision, so Refuse applies throughout.
    const JsonReading reading{127, RepeatedKeys::Refuse, {}};
    EXPECT_TRUE(read_json(nested(127), reading));
    const auto deep = read_json(nested(128), reading);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error(), (JsonError{JsonErrorKind::TooDeep, "nesting deeper than 127 levels"}));
    // Two objects and an array make three levels; the number inside adds none, so a limit of 3
    // passes and 2 fails.
    EXPECT_TRUE(read_json(R"({"a":{"b":[1]}})", {3, RepeatedKeys::Refuse, {}}));
    EXPECT_FALSE(read_json(R"({"a":{"b":[1]}})", {2, RepeatedKeys::Refuse, {}}));
}

TEST(JsonText, RepeatedKeysDecidedByWhereTheObjectLies) {
    // Repeats kept only in the objects of the top-level "messages" list.
    JsonReading reading{kJsonMaxDepth, RepeatedKeys::Refuse, {}};
    std::vector<std::vector<JsonStep>> asked;
    reading.repeated_keys_at = [&asked](std::span<const JsonStep> path) {
        // The steps are copied because the span is only a view, and they are examined after the
        // read has finished.
        asked.emplace_back(path.begin(), path.end());
        // Two steps are the list's key and an element's index. An object deeper inside a message
        // has a longer path and falls back to Refuse.
        const bool in_messages = path.size() == 2 && path[0] == JsonStep{std::string("messages")};
        return in_messages ? RepeatedKeys::KeepLast : RepeatedKeys::Refuse;
    };
    const auto kept = read_json(R"({"messages":[{"a":1},{"b":1,"b":2}]})", reading);
    ASSERT_TRUE(kept) << kept.error().text;
    EXPECT_EQ(dump_json(*kept), R"({"messages":[{"a":1},{"b":2}]})");
    // The decision is asked for only where a key repeats: neither {"a":1} nor the outer object led
    // to a call. This has to be checked before the reads below, which share the same record.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::vector<JsonStep>{std::string("messages"), std::size_t{1}}));

    EXPECT_EQ(read_json(R"({"messages":[],"messages":[]})", reading).error().kind, JsonErrorKind::RepeatedKey);
    EXPECT_EQ(read_json(R"({"items":[{"b":1,"b":2}]})", reading).error().kind, JsonErrorKind::RepeatedKey);
    // The repeat lies in the object under "x", one step below the message, so the leniency doesn't
    // extend to it.
    EXPECT_EQ(read_json(R"({"messages":[{"x":{"b":1,"b":2}}]})", reading).error().kind, JsonErrorKind::RepeatedKey);
}

TEST(JsonText, SortedReadingOrdersKeysAndKeepsNumberKinds) {
    const auto read = read_sorted_json(R"({"role":"user","content":"x","n":[1,-1,1.0]})",
                                       {kJsonMaxDepth, RepeatedKeys::KeepLast, {}});
    ASSERT_TRUE(read);
    EXPECT_EQ(dump_json(*read), R"({"content":"x","n":[1,-1,1.0],"role":"user"})");
    EXPECT_TRUE((*read)["n"][0].is_number_unsigned());
    EXPECT_TRUE((*read)["n"][1].is_number_integer());
    EXPECT_TRUE((*read)["n"][2].is_number_float());
}

TEST(JsonText, UnsignedValuesAndDescriptions) {
    // Json(3) is made from a signed int, so what counts is that the value isn't negative, not how
    // it is stored.
    EXPECT_EQ(json_unsigned(Json(3)), 3u);
    EXPECT_EQ(json_unsigned(parse_json("-0").value()), 0u);
    EXPECT_EQ(json_unsigned(parse_json("18446744073709551615").value()), UINT64_MAX);
    EXPECT_EQ(json_unsigned(Json(-1)), std::nullopt);
    // A fractional spelling is refused even when the value is whole.
    EXPECT_EQ(json_unsigned(parse_json("3.0").value()), std::nullopt);
    // Scalars are described by kind and value, with strings in quotes, so "3" can't be mistaken
    // for the number; an object is named by kind alone.
    EXPECT_EQ(describe_json(Json(-1)), "integer `-1`");
    EXPECT_EQ(describe_json(Json("3")), "string \"3\"");
    EXPECT_EQ(describe_json(Json::object()), "map");
}
