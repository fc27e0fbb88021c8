// Cross-reference reading on files made by qpdf (and updated by the fixture script), checked
// against qpdf's own reading of the same files (`qpdf --show-xref`, saved beside each file).

#include <charconv>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "velkora-pdf/parser.hpp"
#include "velkora-pdf/xref.hpp"

#include "test_support.hpp"

namespace velkora::pdf {
namespace {

using testing::fixture_path;
using testing::read_file;

// Reads the decimal digits that directly follow the first occurrence of the label and stops at the
// first other character. An empty label matches at position 0, so it reads the number at the start
// of the line. For "12/0: uncompressed; offset = 4711" the labels "", "/" and "offset = " give 12,
// 0 and 4711.
std::uint64_t number_after(std::string_view line, std::string_view label) {
    const auto at = line.find(label);
    EXPECT_NE(at, std::string_view::npos) << line;
    std::uint64_t value = 0;
    const std::string_view digits = line.substr(at + label.size());
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// The entries qpdf lists: "N/G: uncompressed; offset = X" or "N/G: compressed; stream = S, index = I".
std::map<std::uint32_t, XrefEntry> qpdf_entries(const std::string& name) {
    std::map<std::uint32_t, XrefEntry> entries;
    std::istringstream lines(read_file(fixture_path(name + ".xref.txt")));
    for (std::string line; std::getline(lines, line);) {
        const auto number = static_cast<std::uint32_t>(number_after(line, ""));
        const auto generation = static_cast<std::uint16_t>(number_after(line, "/"));
        // The longer word has to be the one searched for, because "compressed" is also part of
        // "uncompressed" and would match both kinds of line.
        if (line.find("uncompressed") != std::string::npos) {
            entries[number] = XrefInFile{number_after(line, "offset = "), generation};
        } else {
            entries[number] = XrefInObjectStream{static_cast<std::uint32_t>(number_after(line, "stream = ")),
                                                 static_cast<std::uint32_t>(number_after(line, "index = "))};
        }
    }
    // An empty listing would leave the first loop of EntriesMatchQpdf with nothing to compare.
    EXPECT_FALSE(entries.empty()) << name;
    return entries;
}

// The offsets in the table point into these bytes, so the two are kept together.
struct Loaded {
    std::string bytes;
    XrefTable table;
};

// A gtest ASSERT cannot be used in a function that returns a value, so a failed load is recorded
// with EXPECT and the caller gets an empty table.
Loaded load_fixture(const std::string& name) {
    Loaded loaded{read_file(fixture_path(name + ".pdf")), {}};
    auto table = load_xref(loaded.bytes);
    // The message after << is evaluated just when the check fails, which matters here because
    // error() may not be called on a result that holds a value.
    EXPECT_TRUE(table.has_value()) << name << ": " << pdf_error_to_string(table.error());
    if (table) loaded.table = std::move(*table);
    return loaded;
}

// The parameter is the base name of a fixture; ".pdf" gives the file and ".xref.txt" the saved
// qpdf listing.
class QpdfFixture : public ::testing::TestWithParam<std::string> {};

// Every object qpdf finds is where we find it; what qpdf does not list is free for us too; and
// every offset holds the object it is listed for.
TEST_P(QpdfFixture, EntriesMatchQpdf) {
    const Loaded file = load_fixture(GetParam());
    const auto expected = qpdf_entries(GetParam());
    for (const auto& [number, entry] : expected) {
        // Must stop the test on failure, because at() on the next line throws for a missing
        // number.
        ASSERT_TRUE(file.table.entries.contains(number)) << number;
        EXPECT_EQ(file.table.entries.at(number), entry) << GetParam() << " object " << number;
    }
    for (const auto& [number, entry] : file.table.entries) {
        if (!expected.contains(number)) {
            EXPECT_TRUE(std::holds_alternative<XrefFree>(entry)) << GetParam() << " object " << number;
        }
        if (const auto* at = std::get_if<XrefInFile>(&entry)) {
            // The cursor starts right at the listed offset, so an offset that is off by some
            // bytes, or leads to another object, shows up as a parse error or a different id.
            PdfCursor cursor(file.bytes, at->offset);
            auto object = parse_indirect_object(cursor, {});
            ASSERT_OK(object);
            EXPECT_EQ(object->id, (ObjectId{number, at->generation}));
        }
        if (const auto* packed = std::get_if<XrefInObjectStream>(&entry)) {
            // The containing object stream must itself lie directly in the file; for any other
            // kind of entry get_if gives null. The packed object is not opened, just its container
            // is checked.
            const auto* stream_at = std::get_if<XrefInFile>(&file.table.entries.at(packed->stream));
            ASSERT_NE(stream_at, nullptr);
            PdfCursor cursor(file.bytes, stream_at->offset);
            auto stream = parse_indirect_object(cursor, {});
            ASSERT_OK(stream);
            ASSERT_NE(stream->object.stream(), nullptr);
            EXPECT_TRUE(stream->object.stream()->dict.find("Type")->is_name("ObjStm"));
        }
    }
    EXPECT_TRUE(file.table.trailer.contains("Root"));
}

INSTANTIATE_TEST_SUITE_P(Files, QpdfFixture,
                         ::testing::Values("classic", "objstm", "hybrid", "hybrid-free", "incremental",
                                           "incremental-stream"),
                         [](const auto& param_info) {
                             std::string name = param_info.param;
                             // gtest accepts letters, digits and underscores in parameter names,
                             // so "hybrid-free" becomes "hybridfree". New fixture names must stay
                             // distinct once their hyphens are gone.
                             std::erase(name, '-');
                             return name;
                         });

TEST(XrefFixtures, KindOfTheNewestSection) {
    EXPECT_FALSE(load_fixture("classic").table.newest_is_stream);
    EXPECT_TRUE(load_fixture("objstm").table.newest_is_stream);
    // A hybrid file also has a cross-reference stream, but its newest section is the table, so it
    // counts as a table file.
    EXPECT_FALSE(load_fixture("hybrid").table.newest_is_stream);
    EXPECT_FALSE(load_fixture("incremental").table.newest_is_stream);
    EXPECT_TRUE(load_fixture("incremental-stream").table.newest_is_stream);
}

TEST(XrefFixtures, ObjectStreamTrailerIsTheStreamDictionary) {
    const XrefTable table = load_fixture("objstm").table;
    // The entries that describe the stream itself, such as W, sit in the same dictionary as the
    // usual trailer keys and are kept with them.
    EXPECT_TRUE(table.trailer.find("Type")->is_name("XRef"));
    EXPECT_TRUE(table.trailer.contains("W"));
    EXPECT_TRUE(table.trailer.contains("Size"));
}

TEST(XrefFixtures, HybridFileTakesPackedObjectsFromItsStream) {
    // "hybrid-free" lists the packed objects as free in its table, as most producers do.
    for (const char* name : {"hybrid", "hybrid-free"}) {
        // The packed objects must be found in both variants, so a free entry in the table may not
        // hide what the hybrid section's own stream says.
        const XrefTable table = load_fixture(name).table;
        for (std::uint32_t number : {2u, 9u, 10u})
            EXPECT_TRUE(std::holds_alternative<XrefInObjectStream>(table.entries.at(number)))
                << name << " object " << number;
        EXPECT_TRUE(table.trailer.contains("XRefStm"));
        EXPECT_EQ(dict_get_integer(table.trailer, "Size"), 13);
    }
}

TEST(XrefFixtures, IncrementalUpdateWinsAndTrailersMerge) {
    const XrefTable base = load_fixture("classic").table;
    const XrefTable table = load_fixture("incremental").table;
    EXPECT_NE(table.entries.at(1), base.entries.at(1));      // the catalog was rewritten
    // The offsets can be equal because an incremental update is appended after the old bytes and
    // does not move them.
    EXPECT_EQ(table.entries.at(2), base.entries.at(2));      // untouched objects stay
    EXPECT_EQ(table.entries.at(10), XrefEntry(XrefFree{}));  // freed by the update
    EXPECT_TRUE(std::holds_alternative<XrefInFile>(table.entries.at(20)));
    // Size has to exceed the highest object number, so an update with object 20 needs at least 21.
    EXPECT_EQ(dict_get_integer(table.trailer, "Size"), 21);  // the newest trailer's value
    ASSERT_NE(dict_get(table.trailer, "Info"), nullptr);     // kept from the older trailer
    EXPECT_EQ(*dict_get(table.trailer, "Info"), *dict_get(base.trailer, "Info"));
    // Prev in the merged trailer is the update's own, and it leads to the section at which the
    // base file's startxref points.
    EXPECT_EQ(dict_get_integer(table.trailer, "Prev"), static_cast<std::int64_t>(base.startxref));
}

TEST(XrefFixtures, StreamUpdateReplacesAPackedObject) {
    const XrefTable base = load_fixture("objstm").table;
    const XrefTable table = load_fixture("incremental-stream").table;
    std::size_t moved = 0;
    for (const auto& [number, entry] : base.entries) {
        // Counts objects that were packed in the base file and now lie directly in the updated
        // one. The at() call also requires that no object of the base file has vanished from the
        // newer table.
        if (std::holds_alternative<XrefInObjectStream>(entry) &&
            std::holds_alternative<XrefInFile>(table.entries.at(number)))
            ++moved;
    }
    // Exactly one, so the other packed objects must not be turned into direct ones by the update.
    EXPECT_EQ(moved, 1u);
    EXPECT_TRUE(table.entries.contains(30));
}

TEST(XrefFixtures, DamagedStartxrefIsRefused) {
    const std::string bytes = read_file(fixture_path("damaged-startxref.pdf"));
    auto table = load_xref(bytes);
    ASSERT_FALSE(table.has_value());
    EXPECT_EQ(table.error().kind(), PdfErrorKind::BadXref);
    // The text says "cross-reference stream at offset": what stands at a wrong offset is not the
    // word xref, so it is tried as a stream object and the failure is reported that way. The rest
    // of the message is left unchecked here.
    EXPECT_TRUE(table.error().text().starts_with("поток ссылок на смещении ")) << table.error().text();
}

}  // namespace
}  // namespace velkora::pdf
