/*
 * Pins down the value rules of the PDF object model: dictionary order and replacement, deep
 * copies, equality by kind, and the conversions from objects to integers, numbers and names.
 * Objects are built with the make_ functions, put into dictionaries where lookup matters, and read
 * back through the dict_ and object_ helpers. Lossy UTF-8 conversion and random bytes are tested
 * here as well, independently of the objects.
 */
#include "velkora-pdf/object.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-pdf/random.hpp"

#include "test_support.hpp"

namespace velkora::pdf {
namespace {

// Collects the keys in iteration order, without sorting, so that a comparison with a list also
// checks the order.
std::vector<std::string> keys_of(const PdfDictionary& dict) {
    std::vector<std::string> keys;
    for (const auto& entry : dict) keys.push_back(entry.key());
    return keys;
}

TEST(PdfDictionary, KeepsKeysInUnsignedByteOrderAndReplacesOnInsert) {
    PdfDictionary dict;
    // insert returns the value it displaced, and nothing when the key is new.
    EXPECT_FALSE(dict.insert("B", PdfObject::make_integer(1)));
    dict.insert("Ab", PdfObject::make_integer(2));
    dict.insert("\xE9", PdfObject::make_integer(3));  // above every ASCII key
    dict.insert("A", PdfObject::make_integer(4));
    dict.insert("a", PdfObject::make_integer(5));
    // Order follows byte values: A is 0x41, B 0x42, a 0x61 and the last key 0xE9. Compared as
    // signed chars, 0xE9 would be negative and come first. A key that is a prefix of another
    // precedes it, so A comes before Ab.
    EXPECT_EQ(keys_of(dict), (std::vector<std::string>{"A", "Ab", "B", "a", "\xE9"}));

    auto old = dict.insert("B", PdfObject::make_integer(9));
    ASSERT_TRUE(old);
    EXPECT_EQ(*old, PdfObject::make_integer(1));
    // Still five keys: the second insert of B replaced the value and added no entry.
    EXPECT_EQ(dict.size(), 5u);
    EXPECT_EQ(*dict_get(dict, "B"), PdfObject::make_integer(9));

    EXPECT_EQ(dict_get(dict, "b"), nullptr);  // exact bytes, case-sensitive
    // Removal hands back the value it took out; a second attempt finds nothing and returns empty
    // instead of failing.
    EXPECT_EQ(dict_remove(dict, "Ab"), PdfObject::make_integer(2));
    EXPECT_FALSE(dict_remove(dict, "Ab"));
    EXPECT_FALSE(dict_contains_key(dict, "Ab"));
}

TEST(PdfObject, CopiesAreDeep) {
    PdfDictionary dict;
    dict.insert("Length", PdfObject::make_integer(3));
    const PdfObject original = PdfObject::make_stream(PdfStream{dict, "abc"});
    PdfObject copy = original;
    // Both the data and the nested dictionary are changed, since a copy could share one of them
    // and still pass a check of the other.
    copy.stream()->data = "xyz";
    copy.stream()->dict.insert("Filter", PdfObject::make_name("FlateDecode"));
    EXPECT_EQ(original.stream()->data, "abc");
    EXPECT_FALSE(original.stream()->dict.contains("Filter"));
    EXPECT_NE(copy, original);
}

TEST(PdfObject, EqualityComparesKindAndContents) {
    EXPECT_EQ(PdfObject::make_reference({5, 0}), PdfObject::make_reference({5, 0}));
    // The generation is part of a reference's identity, not just the object number.
    EXPECT_NE(PdfObject::make_reference({5, 0}), PdfObject::make_reference({5, 1}));
    EXPECT_NE(PdfObject::make_string("A"), PdfObject::make_name("A"));
    // Equality does not convert between kinds, although object_as_integer yields 1 for both of
    // these values.
    EXPECT_NE(PdfObject::make_integer(1), PdfObject::make_real(1.0));
    EXPECT_EQ(PdfObject(), PdfObject());
}

TEST(PdfObject, NamesKeepTheirBytes) {
    // Two names that differ only in a byte that is not UTF-8 stay two keys.
    PdfDictionary fonts;
    // Converted to text with to_utf8_lossy, both keys would become F followed by U+FFFD, and the
    // second insert would overwrite the first font.
    fonts.insert("F\xE9", PdfObject::make_reference({1, 0}));
    fonts.insert("F\xE8", PdfObject::make_reference({2, 0}));
    EXPECT_EQ(fonts.size(), 2u);
    EXPECT_EQ(*fonts.find("F\xE9"), PdfObject::make_reference({1, 0}));
}

TEST(IntegerRule, ConvertsWholeNumbersOnly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Whole reals convert, and those outside the int64 range are clamped to its nearest end:
    // 9223372036854775808.0 is 2^63, one above the maximum, and gives the maximum. Fractions are
    // refused, not rounded. Infinity is refused too, not clamped like 1e300. Strings and names
    // holding digits are not parsed, and a reference is not followed.
    struct Case {
        PdfObject value;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {PdfObject::make_integer(-7), -7},
        {PdfObject::make_real(3.0), 3},
        {PdfObject::make_real(-0.0), 0},
        {PdfObject::make_real(3.5), std::nullopt},
        {PdfObject::make_real(1e300), std::numeric_limits<std::int64_t>::max()},
        {PdfObject::make_real(9223372036854775808.0), std::numeric_limits<std::int64_t>::max()},
        {PdfObject::make_real(-1e300), std::numeric_limits<std::int64_t>::min()},
        {PdfObject::make_real(nan), std::nullopt},
        {PdfObject::make_real(inf), std::nullopt},
        {PdfObject::make_name("3"), std::nullopt},
        {PdfObject::make_string("3"), std::nullopt},
        {PdfObject::make_reference({3, 0}), std::nullopt},
    };
    for (const auto& c : cases) {
        PdfDictionary dict;
        dict.insert("N", c.value);
        // The dictionary lookup and the direct conversion must give the same answer for each
        // value.
        EXPECT_EQ(dict_get_integer(dict, "N"), c.expected) << object_kind_name(c.value);
        EXPECT_EQ(object_as_integer(c.value), c.expected);
    }
    // A missing key gives the same empty result as a value of the wrong kind, so a caller cannot
    // tell the two apart.
    EXPECT_EQ(dict_get_integer(PdfDictionary{}, "N"), std::nullopt);
}

TEST(ObjectConversions, NumbersAndNames) {
    EXPECT_EQ(object_as_number(PdfObject::make_integer(7)), 7.0);
    EXPECT_EQ(object_as_number(PdfObject::make_real(0.25)), 0.25);
    // A name made of digits is not a number; only the integer and real kinds convert.
    EXPECT_EQ(object_as_number(PdfObject::make_name("7")), std::nullopt);

    PdfDictionary dict;
    dict.insert("Type", PdfObject::make_name("Page"));
    dict.insert("Ref", PdfObject::make_reference({4, 0}));
    // Must stop the test on null, because the next line dereferences the pointer.
    ASSERT_NE(dict_get_name(dict, "Type"), nullptr);
    EXPECT_EQ(*dict_get_name(dict, "Type"), "Page");
    EXPECT_EQ(dict_get_name(dict, "Ref"), nullptr);  // a reference is not followed
    EXPECT_EQ(dict_get_name(dict, "Missing"), nullptr);
}

TEST(ObjectKindName, RussianWordForEveryKind) {
    // Integers and reals have separate words, and a default-constructed object counts as null.
    const std::pair<PdfObject, std::string_view> cases[] = {
        {PdfObject(), "null"},
        {PdfObject::make_boolean(true), "логическое"},
        {PdfObject::make_integer(1), "целое"},
        {PdfObject::make_real(1.5), "число"},
        {PdfObject::make_string("s"), "строка"},
        {PdfObject::make_name("n"), "имя"},
        {PdfObject::make_array({}), "массив"},
        {PdfObject::make_dictionary({}), "словарь"},
        {PdfObject::make_stream({}), "поток"},
        {PdfObject::make_reference({1, 0}), "ссылка"},
    };
    for (const auto& [value, name] : cases) EXPECT_EQ(object_kind_name(value), name);
}

TEST(Utf8Lossy, ReplacesEachInvalidSequenceOnce) {
    // A cut-off but so far valid sequence is replaced as a whole: F0 9F 98 gives one U+FFFD. After
    // E0 the next byte must be at least A0, and after ED at most 9F, so E0 80 gives two and ED A0
    // 80 three. The literals around B are split because B is a hex digit and would otherwise join
    // the \xE9 escape. The NUL case has an explicit length so that it is not cut to nothing.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Plain", "Plain"},
        {"\xD0\x96", "\xD0\x96"},  // Ж kept
        {"\xE9", "\xEF\xBF\xBD"},  // Latin-1 é
        {"A\xE9"
         "B",
         "A\xEF\xBF\xBD"
         "B"},
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},                          // cut-off four-byte sequence
        {"\xE0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong start, then a stray byte
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {std::string_view("\0x", 2), std::string_view("\0x", 2)},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(to_utf8_lossy(input), expected);
}

TEST(RandomBytes, SixteenFreshBytesEachCall) {
    auto first = random_bytes();
    auto second = random_bytes();
    ASSERT_OK(first);
    ASSERT_OK(second);
    // Comparing two draws catches a source that returns a constant or is restarted from the same
    // seed on each call.
    EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace velkora::pdf
