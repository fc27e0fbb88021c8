/*
 * Loads small PDF files built in memory and checks the resulting cross-reference table, or the
 * exact error. Each piece added to a file returns its offset, and later pieces embed those offsets
 * as table entries, /Prev or /XRefStm, so an older section has to be added before the newer one
 * that points back at it. Finishing the file appends the startxref that tells the loader where to
 * begin. The tests cover classic tables, cross-reference streams, hybrids of the two, and the
 * rules for which section wins when several list the same object.
 */
#include "velkora-pdf/xref.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace velkora::pdf {
namespace {

// Builds a file piece by piece so that tests know every offset.
class FileBuilder {
public:
    // The offset is the size before the text is appended. The header takes nine bytes, so the
    // first piece added starts at 9.
    std::uint64_t add(std::string_view text) {
        const std::uint64_t at = bytes_.size();
        bytes_ += text;
        return at;
    }
    std::uint64_t object(std::uint32_t number, std::string_view body) {
        return add(fmt::format("{} 0 obj\n{}\nendobj\n", number, body));
    }
    // A cross-reference stream with uncompressed rows.
    std::uint64_t xref_stream(std::uint32_t number, std::string_view dict, std::string_view rows) {
        // The dict text is pasted right after the name XRef, so it must begin with a delimiter
        // such as a slash or it would become part of that name. Length counts the rows alone, not
        // the line break before endstream.
        return add(fmt::format("{} 0 obj\n<</Type/XRef{}/Length {}>>stream\n{}\nendstream\nendobj\n", number, dict,
                               rows.size(), rows));
    }
    // Returns a completed copy and leaves the builder as it was, so one builder can supply several
    // variants of a file.
    std::string finish(std::uint64_t startxref) { return bytes_ + fmt::format("startxref\n{}\n%%EOF\n", startxref); }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_ = "%PDF-1.7\n";
};

// Gives the fixed 20-byte form of a table row: entry(15, 0, 'n') is "0000000015 00000 n " and a
// line break.
std::string entry(std::uint64_t offset, std::uint64_t generation, char type) {
    return fmt::format("{:010} {:05} {} \n", offset, generation, type);
}

// Rows of a cross-reference stream: each field big-endian in its width.
std::string rows(std::initializer_list<std::vector<std::uint64_t>> values, std::vector<int> widths) {
    std::string out;
    // Each row needs a width for each of its fields. With widths 1, 2, 1 the row {1, 300, 2}
    // becomes the bytes 01 01 2C 02, since 300 is 0x012C.
    for (const auto& fields : values)
        for (std::size_t f = 0; f < fields.size(); ++f)
            for (int b = widths[f] - 1; b >= 0; --b) out.push_back(static_cast<char>((fields[f] >> (8 * b)) & 0xFF));
    return out;
}

// Returns the variant type rather than XrefInFile, so that it can be compared with table entries
// directly.
XrefEntry in_file(std::uint64_t offset, std::uint16_t generation = 0) { return XrefInFile{offset, generation}; }

// The tests mostly pass a temporary file string and read the table afterwards, so the table must
// not depend on the file bytes staying alive.
std::expected<XrefTable, PdfError> load(const std::string& file) { return load_xref(file); }

TEST(LoadXref, ClassicTable) {
    FileBuilder f;
    const auto o1 = f.object(1, "<</Type/Catalog>>");
    const auto o2 = f.object(2, "(two)");
    // The header announces five rows but three follow; the word trailer ends the list early
    // without an error.
    const auto xref = f.add("xref\n0 5\n" + entry(0, 65535, 'f') + entry(o1, 0, 'n') + entry(o2, 70000, 'n') +
                            "trailer\n<</Size 3/Root 1 0 R>>\n");
    auto table = load(f.finish(xref));
    ASSERT_OK(table);
    EXPECT_EQ(table->entries.size(), 3u);  // a count larger than the entries written
    EXPECT_EQ(table->entries.at(0), XrefEntry(XrefFree{}));
    EXPECT_EQ(table->entries.at(1), in_file(o1));
    // 70000 does not fit in 16 bits and is limited to 65535, where a plain cast would wrap it to
    // 4464.
    EXPECT_EQ(table->entries.at(2), in_file(o2, 65535));
    EXPECT_EQ(table->startxref, xref);
    EXPECT_FALSE(table->newest_is_stream);
    EXPECT_EQ(dict_get_integer(table->trailer, "Size"), 3);
}

TEST(LoadXref, EntriesOfOtherTypesOrNegativeOffsetsAreLeftOut) {
    FileBuilder f;
    const auto xref = f.add(
        "xref\n5 3\n0000000100 00000 x \n-000000009 00000 n \n0000000100 -0005 n \n"
        "trailer<</Root 1 0 R>>");
    auto table = load(f.finish(xref));
    ASSERT_OK(table);
    // Rows that give no entry still use up their object number: the rows stand for 5, 6 and 7, so
    // the one that is kept is 7.
    EXPECT_EQ(table->entries.size(), 1u);
    EXPECT_EQ(table->entries.at(7), in_file(100, 0));  // a negative generation is clamped to 0
}

TEST(LoadXref, FindsStartxref) {
    FileBuilder f;
    const auto xref = f.add("xref\n0 1\n" + entry(0, 65535, 'f') + "trailer<</Root 1 0 R>>\n");
    // Only in the second search: followed by 3000 bytes of comment.
    auto far = load(f.finish(xref) + "%" + std::string(3000, 'x') + "\n");
    ASSERT_OK(far);
    EXPECT_EQ(far->startxref, xref);
    // The last occurrence wins.
    auto last = load(f.bytes() + "startxref\n1\n" + "startxref\n" + std::to_string(xref) + "\n");
    ASSERT_OK(last);

    // No keyword, a name in place of the number, a negative number, and the end of the file right
    // after the keyword all give the same error.
    for (const std::string& broken :
         {f.bytes(), f.bytes() + "startxref\n/Name\n", f.bytes() + "startxref\n-5\n", f.bytes() + "startxref"}) {
        auto table = load(broken);
        ASSERT_FALSE(table.has_value());
        EXPECT_EQ(table.error(), PdfError::no_startxref());
    }
}

TEST(LoadXref, ChainErrors) {
    // A /Prev that names its own section is read once.
    FileBuilder g;
    // The offset is needed before the piece is added, because the section has to name itself. It
    // equals what add would return.
    const auto at = g.bytes().size();
    g.add(fmt::format("xref\n0 0\ntrailer<</Root 1 0 R/Prev {}>>\n", at));
    // Without a record of the sections already read, this chain would have no end.
    ASSERT_OK(load(g.finish(at)));

    FileBuilder h;
    const auto beyond = h.add("xref\n0 0\ntrailer<</Root 1 0 R/Prev 999999>>\n");
    // Kept in a variable because the expected message quotes the size of the whole file.
    const std::string beyond_file = h.finish(beyond);
    auto table = load(beyond_file);
    ASSERT_FALSE(table.has_value());
    EXPECT_EQ(table.error(),
              PdfError::bad_xref(fmt::format("смещение 999999 за концом файла ({} байт)", beyond_file.size())));

    FileBuilder r;
    const auto no_root = r.add("xref\n0 0\ntrailer<</Size 1>>\n");
    table = load(r.finish(no_root));
    ASSERT_FALSE(table.has_value());
    // A missing /Root is an error even though the section itself was read without trouble.
    EXPECT_EQ(table.error(), PdfError::bad_xref("в трейлере нет /Root"));
}

// A chain of `count` classic sections, each pointing at the one before.
std::string chain_of_sections(int count) {
    FileBuilder f;
    std::uint64_t previous = 0;
    // Section i lists object i alone, so the number of entries in the result equals the number of
    // sections read.
    for (int i = 0; i < count; ++i) {
        // The oldest section has no /Prev, which is what ends the chain.
        const std::string prev = i == 0 ? "" : fmt::format("/Prev {}", previous);
        previous = f.add(fmt::format("xref\n{} 1\n{}trailer<</Root 1 0 R{}>>\n", i, entry(100 + i, 0, 'n'), prev));
    }
    return f.finish(previous);
}

TEST(LoadXref, AtMost1024Sections) {
    auto table = load(chain_of_sections(1024));
    ASSERT_OK(table);
    EXPECT_EQ(table->entries.size(), 1024u);
    // One section over the limit makes the whole load fail; the newest 1024 are not returned as a
    // partial result.
    table = load(chain_of_sections(1025));
    ASSERT_FALSE(table.has_value());
    EXPECT_EQ(table.error(), PdfError::bad_xref("слишком длинная цепочка /Prev"));
}

TEST(LoadXref, NewestSectionWinsAlsoWithFreeEntriesAndTrailersMerge) {
    FileBuilder f;
    const auto o3 = f.object(3, "(old)");
    const auto old_xref = f.add("xref\n0 4\n" + entry(0, 65535, 'f') + entry(10, 0, 'n') + entry(20, 0, 'n') +
                                entry(o3, 0, 'n') + "trailer<</Size 4/Root 1 0 R/Info 2 0 R>>\n");
    // Objects 1 and 3 are not adjacent, so the update needs two subsections, each with its own
    // header. Object 2 is left out and must come from the older section.
    const auto new_xref = f.add(fmt::format("xref\n1 1\n{}3 1\n{}trailer<</Size 5/Root 1 0 R/Prev {}>>\n",
                                            entry(30, 0, 'n'), entry(0, 1, 'f'), old_xref));
    auto table = load(f.finish(new_xref));
    ASSERT_OK(table);
    EXPECT_EQ(table->entries.at(1), in_file(30));
    EXPECT_EQ(table->entries.at(2), in_file(20));
    // The newer free entry hides the old offset of object 3, which is how an update deletes an
    // object.
    EXPECT_EQ(table->entries.at(3), XrefEntry(XrefFree{}));
    EXPECT_EQ(dict_get_integer(table->trailer, "Size"), 5);
    // Info is missing from the newest trailer and is filled in from the older one, while Size,
    // present in both, keeps the newer value.
    EXPECT_EQ(*dict_get(table->trailer, "Info"), PdfObject::make_reference({2, 0}));
    EXPECT_EQ(dict_get_integer(table->trailer, "Prev"), static_cast<std::int64_t>(old_xref));
}

TEST(LoadXref, XrefStmIsReadBeforePrev) {
    // A hybrid section: its table, then its stream, then the older section.
    FileBuilder f;
    const auto old_xref = f.add("xref\n4 1\n" + entry(111, 0, 'n') + "5 1\n" + entry(222, 0, 'n') +
                                "trailer<</Root 1 0 R/Old true>>\n");
    // The single row says that object 4 is the first object packed in object stream 7.
    const auto stream = f.xref_stream(9, "/W[1 2 1]/Index[4 1]/Size 10", rows({{2, 7, 0}}, {1, 2, 1}));
    const auto table_xref = f.add(fmt::format("xref\n5 1\n{}trailer<</Root 1 0 R/Size 10/XRefStm {}/Prev {}>>\n",
                                              entry(0, 1, 'f'), stream, old_xref));
    auto table = load(f.finish(table_xref));
    ASSERT_OK(table);
    // Had the older section been read before the stream, object 4 would have been given offset
    // 111.
    EXPECT_EQ(table->entries.at(4), XrefEntry(XrefInObjectStream{7, 0}));
    EXPECT_EQ(table->entries.at(5), XrefEntry(XrefFree{}));  // free in the table, not in the stream
    EXPECT_FALSE(table->newest_is_stream);
    EXPECT_TRUE(table->trailer.contains("Old"));
    EXPECT_TRUE(table->trailer.contains("W"));  // the stream dictionary is a trailer too
}

TEST(LoadXref, HybridTableFreeEntriesGiveWayToTheirStreamOnly) {
    // Objects 4 and 6 are packed; the table lists 4 as free and 6 in use, and 5 as free; the
    // stream lists 4 and 6. The older section lists 4 and 5 in the file.
    FileBuilder f;
    const auto old_xref = f.add("xref\n4 2\n" + entry(111, 0, 'n') + entry(222, 0, 'n') + "trailer<</Root 1 0 R>>\n");
    // The two Index pairs name one object each, so the first row belongs to object 4 and the
    // second to object 6.
    const auto stream = f.xref_stream(9, "/W[1 2 1]/Index[4 1 6 1]/Size 10", rows({{2, 7, 0}, {2, 7, 1}}, {1, 2, 1}));
    const auto table_xref = f.add(fmt::format("xref\n4 3\n{}{}{}trailer<</Root 1 0 R/Size 10/XRefStm {}/Prev {}>>\n",
                                              entry(0, 1, 'f'), entry(0, 1, 'f'), entry(333, 0, 'n'), stream,
                                              old_xref));
    // The first entry found for an object normally stays. A free entry from a hybrid table is the
    // exception: it gives way to that section's own stream, but not to anything reached through
    // /Prev.
    auto table = load(f.finish(table_xref));
    ASSERT_OK(table);
    EXPECT_EQ(table->entries.at(4), XrefEntry(XrefInObjectStream{7, 0}));  // the stream, not the free entry
    EXPECT_EQ(table->entries.at(5), XrefEntry(XrefFree{}));                // still hides the older section
    EXPECT_EQ(table->entries.at(6), in_file(333));                         // in-use entries of the table win
}

TEST(LoadXref, AFreeEntryOfANewerUpdateStillHidesAnOlderHybridSection) {
    FileBuilder f;
    const auto stream = f.xref_stream(9, "/W[1 2 1]/Index[4 1]/Size 10", rows({{2, 7, 0}}, {1, 2, 1}));
    const auto hybrid = f.add(
        fmt::format("xref\n4 1\n{}trailer<</Root 1 0 R/Size 10/XRefStm {}>>\n", entry(0, 1, 'f'), stream));
    // The update has no /XRefStm of its own, so its free entry is final. If a stream further down
    // the chain could replace it, the deleted object 4 would come back as packed in stream 7.
    const auto update = f.add(
        fmt::format("xref\n4 1\n{}trailer<</Root 1 0 R/Size 10/Prev {}>>\n", entry(0, 2, 'f'), hybrid));
    auto table = load(f.finish(update));
    ASSERT_OK(table);
    EXPECT_EQ(table->entries.at(4), XrefEntry(XrefFree{}));
}

TEST(LoadXref, CrossReferenceStreams) {
    // The first row field is the type. For type 1 the others are offset and generation, so {1,
    // 300, 2} is offset 300, generation 2. For type 2 they are object stream and index, so {2, 9,
    // 4} is item 4 of stream 9. The expected list is complete, not a sample.
    struct Case {
        std::string_view dict;
        std::string data;
        std::vector<std::pair<std::uint32_t, XrefEntry>> expected;
    } cases[] = {
        // No /Index: objects 0 to /Size - 1.
        {"/W[1 2 1]/Size 3",
         rows({{0, 0, 255}, {1, 300, 2}, {2, 9, 4}}, {1, 2, 1}),
         {{0, XrefFree{}}, {1, in_file(300, 2)}, {2, XrefInObjectStream{9, 4}}}},
        // A zero-width type field means type 1; zero-width fields keep 0.
        {"/W[0 2 0]/Size 2", rows({{5}, {6}}, {2}), {{0, in_file(5)}, {1, in_file(6)}}},
        // /Index pairs; an odd last element is ignored; type 3 gives no entry.
        {"/W[1 1 1]/Index[10 2 20 1 30]",
         rows({{1, 1, 0}, {3, 0, 0}, {1, 3, 0}}, {1, 1, 1}),
         {{10, in_file(1)}, {20, in_file(3)}}},
        // A negative pair ends /Index.
        {"/W[1 1 1]/Index[1 1 -1 1 5 1]", rows({{1, 1, 0}, {1, 2, 0}}, {1, 1, 1}), {{1, in_file(1)}}},
        // Rows past the end of the data are ignored.
        {"/W[1 1 1]/Size 1000000", rows({{1, 7, 0}}, {1, 1, 1}) + "\x01", {{0, in_file(7)}}},
        // Wider fields, a whole real in /W, extra /W elements counting in the row size.
        {"/W[1 8 3.0 1]/Size 1",
         rows({{1, 0x0102030405060708, 70000, 9}}, {1, 8, 3, 1}),
         {{0, in_file(0x0102030405060708, 65535)}}},
    };
    for (const auto& c : cases) {
        FileBuilder f;
        // Root is added to each dictionary, since a load without it fails whatever the rows say.
        const auto at = f.xref_stream(50, std::string(c.dict) + "/Root 1 0 R", c.data);
        auto table = load(f.finish(at));
        ASSERT_OK(table);
        EXPECT_TRUE(table->newest_is_stream);
        // Comparing the count catches surplus entries, such as one for object 11 from the type 3
        // row or for the many objects that /Size 1000000 promises without data.
        EXPECT_EQ(table->entries.size(), c.expected.size()) << c.dict;
        for (const auto& [number, expected] : c.expected) {
            ASSERT_TRUE(table->entries.contains(number)) << c.dict << " " << number;
            EXPECT_EQ(table->entries.at(number), expected) << c.dict << " " << number;
        }
    }
}

TEST(LoadXref, AStreamRowOfUnknownTypeLeavesTheOlderEntry) {
    FileBuilder f;
    const auto old_xref = f.add("xref\n3 1\n" + entry(333, 0, 'n') + "trailer<</Root 1 0 R>>\n");
    // A type 3 row says nothing about object 3, which differs from a free row: that one would hide
    // the older entry.
    const auto at = f.xref_stream(50, fmt::format("/W[1 1 1]/Index[3 1]/Root 1 0 R/Prev {}", old_xref),
                                  rows({{3, 0, 0}}, {1, 1, 1}));
    auto table = load(f.finish(at));
    ASSERT_OK(table);
    EXPECT_EQ(table->entries.at(3), in_file(333));
}

TEST(LoadXref, SectionErrors) {
    // The sections fail at successive stages: a wrong token in a table, an object that is no
    // cross-reference stream, then a stream that cannot be used. A width above 8 is refused, and a
    // negative width counts as 0, so /W[0 0 -1] gives rows of no bytes at all.
    struct Case {
        std::string section;  // placed at the startxref offset; {at} is replaced by it
        std::string message;
    } cases[] = {
        {"xref\nx", "неожиданная лексема в таблице ссылок: слово"},
        {"xref\n-1 2", "неожиданная лексема в таблице ссылок: целое число"},
        {"xref\n0 /N", "ожидалось число записей, найдено: имя"},
        {"xref\n4 1\n(x) 0 n", "запись 4: ожидалось смещение, найдено: строка"},
        {"xref\n4 2\n0 0 n\n1 n n", "запись 5: ожидалось поколение, найдено: слово"},
        {"xref\n4 1\n0 0 7", "запись 4: ожидалось n или f, найдено: целое число"},
        {"xref\n0 0\ntrailer 5", "после trailer ожидался словарь, найдено целое"},
        {"7 0 obj (x) endobj", "на смещении {at} нет ни таблицы, ни потока ссылок"},
        {"7 0 obj <</Type/XRefX/W[1 1 1]>>stream\nab\nendstream", "объект на смещении {at} не является потоком ссылок"},
        {"7 0 obj <</Type/XRef>>stream\nab\nendstream", "в потоке ссылок нет /W"},
        {"7 0 obj <</Type/XRef/W 5 0 R>>stream\nab\nendstream", "в потоке ссылок нет /W"},
        {"7 0 obj <</Type/XRef/W[1 2]>>stream\nab\nendstream", "недопустимый /W [1, 2]"},
        {"7 0 obj <</Type/XRef/W[1 9 1]>>stream\nab\nendstream", "недопустимый /W [1, 9, 1]"},
        {"7 0 obj <</Type/XRef/W[0 0 -1]>>stream\nab\nendstream", "нулевая ширина записи /W"},
        {"7 0 obj <</Type/XRef/W[1 1 1]/Filter/LZWDecode>>stream\nab\nendstream",
         "поток ссылок не распаковывается: фильтр потока не поддерживается: LZWDecode"},
        {"7 0 obj <</Type/XRef/W[1 1 1]>>stream\nab",
         "поток ссылок на смещении {at}: файл повреждён: синтаксическая ошибка на смещении "
         "{data} (не найден конец потока (endstream))"},
        {"trailer",
         "поток ссылок на смещении {at}: файл повреждён: синтаксическая ошибка на "
         "смещении {at} (ожидался номер объекта, найдено: слово)"},
    };
    for (const auto& c : cases) {
        FileBuilder f;
        const auto at = f.add(c.section + "\n");
        std::string message = c.message;
        const auto replace = [&](std::string_view key, std::uint64_t value) {
            // Replaces the first occurrence and does nothing if the key is absent, so the same
            // calls serve every message.
            if (auto p = message.find(key); p != std::string::npos)
                message.replace(p, key.size(), std::to_string(value));
        };
        replace("{at}", at);
        // Repeated because the last message contains the offset twice.
        replace("{at}", at);
        // The 7 is the length of "stream" with its line break, giving the first data byte.
        // Sections without that text produce a meaningless number, but their messages have no
        // {data} to receive it.
        replace("{data}", at + c.section.find("stream\n") + 7);
        auto table = load(f.finish(at));
        ASSERT_FALSE(table.has_value()) << c.section;
        // The whole error is compared, so the wording of each message is part of what is checked.
        EXPECT_EQ(table.error(), PdfError::bad_xref(message)) << c.section;
    }
}

TEST(LoadXref, LexicalErrorsInATablePassThrough) {
    FileBuilder f;
    const auto at = f.add("xref\n0 1\n(unclosed");
    // The open string runs on over the startxref text to the end of the file. Finding startxref is
    // not affected by this, so the loader still reaches the table and fails there.
    auto table = load(f.bytes() + "\nstartxref\n" + std::to_string(at) + "\n");
    ASSERT_FALSE(table.has_value());
    // An error from the lexer keeps its own kind inside a table, whereas a syntax error in a
    // cross-reference stream is wrapped as BadXref, as SectionErrors shows.
    EXPECT_EQ(table.error().kind(), PdfErrorKind::Syntax);
}

TEST(ReadIntegerArray, KeepsPositiveWholeNumbers) {
    // A whole real such as 2.0 is accepted as 2. Fractions, negative numbers and other types
    // become 0 instead of being skipped, so each remaining number keeps its position, which
    // matters for arrays like /W where the position says which field is meant.
    const PdfArray items = {PdfObject::make_integer(3),  PdfObject::make_real(2.0), PdfObject::make_real(2.5),
                            PdfObject::make_integer(-4), PdfObject::make_name("x"), PdfObject::make_integer(0)};
    EXPECT_EQ(read_integer_array(items), (std::vector<std::uint64_t>{3, 2, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace velkora::pdf
