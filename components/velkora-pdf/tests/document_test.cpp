// Loading documents and reading their objects, on small files built in memory.

#include "velkora-pdf/document.hpp"

#include <atomic>
#include <chrono>
#include <latch>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-pdf/limits.hpp"

#include "test_pdf_builder.hpp"
#include "test_support.hpp"

namespace velkora::pdf {
namespace {

using testing::TestPdf;

// A catalog (1) and an empty page tree (2), the start of most files below.
TestPdf minimal(std::string header = "%PDF-1.7\n") {
    TestPdf pdf(std::move(header));
    // Numbers 1 and 2 are taken from here on, so tests add their objects from 3 up. The builder is
    // returned unfinished; with_table or with_xref_stream, given /Root 1 0 R, turns it into file
    // bytes.
    pdf.object(1, "<</Type/Catalog/Pages 2 0 R>>").object(2, "<</Type/Pages/Kids[]/Count 0>>");
    return pdf;
}

std::unique_ptr<PdfDocument> open(const std::string& bytes) {
    auto doc = load_pdf_document(bytes);
    // The streamed message is evaluated only when the check fails, so error() is not called on a
    // loaded document.
    EXPECT_TRUE(doc.has_value()) << pdf_error_to_string(doc.error());
    return doc ? std::move(*doc) : nullptr;
}

PdfError load_error(const PdfDocument& doc, std::uint32_t number) {
    auto loaded = load_object(doc, number, 0);
    EXPECT_FALSE(loaded.has_value()) << number;
    // When the object loads after all, the test has already failed; an error with empty text is
    // returned so that the caller's comparisons can still run.
    return loaded ? PdfError::corrupt("") : loaded.error();
}

TEST(LoadPdfDocument, FindsTheHeaderWithinTheFirst1024Bytes) {
    const std::string file = minimal().with_table("/Root 1 0 R");
    // The offsets in the table count from the header, so the document must drop the 20 leading
    // bytes for them to hit their objects.
    auto shifted = open(std::string(20, 'j') + file);
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->bytes(), file);
    // 1019 spaces and the five bytes of "%PDF-" end exactly at byte 1024. One more space, as in
    // the cases below, puts the dash outside the searched range.
    EXPECT_TRUE(open(std::string(1019, ' ') + file));

    struct Case {
        std::string bytes;
        PdfErrorKind kind;
    };
    // The cases fix the order of the checks: no bytes at all is Truncated, a missing header is
    // NotPdf even for four bytes, and only a file with a header is then Truncated for being too
    // short.
    const std::vector<Case> cases = {
        {"", PdfErrorKind::Truncated},
        {"%PDF", PdfErrorKind::NotPdf},
        {"%PDF-1.7\n" + std::string(22, ' '), PdfErrorKind::Truncated},  // 31 bytes
        {std::string(1020, ' ') + file, PdfErrorKind::NotPdf},
        {"<html>" + std::string(100, ' '), PdfErrorKind::NotPdf},
    };
    for (const Case& c : cases) {
        auto doc = load_pdf_document(c.bytes);
        ASSERT_FALSE(doc.has_value()) << c.bytes.size();
        EXPECT_EQ(doc.error().kind(), c.kind) << c.bytes.size();
    }
    EXPECT_EQ(pdf_error_to_string(load_pdf_document("").error()), "файл пустой или оборван");
    EXPECT_EQ(pdf_error_to_string(load_pdf_document("%PDF").error()), "это не PDF: файл не начинается с «%PDF-»");
}

// Shared bytes are read where they lie and kept by the document after the caller lets them go;
// bytes before the header make a copy from the header on and leave the caller's buffer as it was.
TEST(LoadPdfDocument, SharedBytesAreKeptWithoutACopy) {
    const std::string file = minimal().with_table("/Root 1 0 R");
    auto bytes = std::make_shared<const std::string>(file);
    auto doc = load_pdf_document(bytes);
    ASSERT_TRUE(doc.has_value()) << pdf_error_to_string(doc.error());
    // Compares the pointers, not the contents: the document must hold the very same buffer.
    EXPECT_EQ((*doc)->shared_bytes(), bytes);
    // From here the document's own reference is the only one left, and the read below must still
    // work.
    bytes.reset();
    auto pages = load_object(**doc, 2, 0);
    ASSERT_TRUE(pages.has_value());
    EXPECT_EQ(object_as_number(*dict_get(*pages->dictionary(), "Count")), 0.0);

    const auto led = std::make_shared<const std::string>(std::string(20, 'j') + file);
    auto shifted = load_pdf_document(led);
    ASSERT_TRUE(shifted.has_value());
    // The shared string is const, so cutting off the 20 leading bytes needs a new string and
    // therefore a different pointer.
    EXPECT_NE((*shifted)->shared_bytes(), led);
    EXPECT_EQ((*shifted)->bytes(), file);
    EXPECT_EQ(*led, std::string(20, 'j') + file);

    // A null pointer counts as an empty file.
    EXPECT_EQ(load_pdf_document(SharedBytes()).error().kind(), PdfErrorKind::Truncated);
    EXPECT_EQ(load_pdf_document(std::make_shared<const std::string>("<html>" + std::string(100, ' '))).error().kind(),
              PdfErrorKind::NotPdf);
}

TEST(HeaderVersion, DigitsAndDotsAfterTheDash) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"%PDF-1.7\n", "1.7"}, {"%PDF-2.0 \n", "2.0"}, {"%PDF-x.7\n", std::nullopt}, {"%PDF-1.7.1.2.3.4\n", "1.7.1.2"}};
    for (const auto& [header, version] : cases) {
        auto doc = open(minimal(header).with_table("/Root 1 0 R"));
        ASSERT_TRUE(doc);
        EXPECT_EQ(header_version(*doc), version) << header;
    }
}

TEST(LoadObject, MissingAndFreeNumbersAreNull) {
    auto doc = open(minimal().entry(3, XrefFree{}).object(4, "(four)").with_table("/Root 1 0 R"));
    ASSERT_TRUE(doc);
    // 3 is marked free, 99 is not listed and 0 is never a usable object; all three read as null
    // and not as errors.
    for (std::uint32_t number : {3u, 99u, 0u}) {
        auto loaded = load_object(*doc, number, 0);
        ASSERT_OK(loaded);
        EXPECT_TRUE(loaded->is_null()) << number;
    }
    EXPECT_EQ(*load_object(*doc, 4, 7), PdfObject::make_string("four"));  // generation not compared
}

TEST(LoadObject, ObjectsThatCannotBeRead) {
    TestPdf pdf = minimal();
    // The array in object 8 is still open when the dictionary ends, which makes a syntax error
    // that shows only when the object is loaded.
    pdf.object(7, "(seven)").object(8, "<</A [1 2>>");
    // Object 5 will be listed at this offset, so the loader reads the number written there, finds
    // 7 and must refuse instead of returning "(seven)".
    const std::uint64_t at7 = pdf.offset_of(7);
    auto doc = open(pdf.entry(5, XrefInFile{at7, 0}).entry(6, XrefInFile{1'000'000, 0}).with_table("/Root 1 0 R"));
    ASSERT_TRUE(doc);

    PdfError e = load_error(*doc, 5);
    EXPECT_EQ(e.kind(), PdfErrorKind::BadObject);
    EXPECT_EQ(e.object_id(), (ObjectId{5, 0}));
    EXPECT_EQ(e.text(), fmt::format("по смещению {} лежит объект 7", at7));
    EXPECT_EQ(load_error(*doc, 6).text(), "смещение 1000000 за концом файла");
    e = load_error(*doc, 8);
    EXPECT_EQ(e.kind(), PdfErrorKind::BadObject);
    EXPECT_TRUE(e.text().starts_with("синтаксическая ошибка на смещении ")) << e.text();
    // A failure is not cached: the next call fails the same way, and other objects still read.
    EXPECT_EQ(load_error(*doc, 8), e);
    EXPECT_EQ(*load_object(*doc, 7, 0), PdfObject::make_string("seven"));
}

TEST(LoadObject, ObjectStreams) {
    TestPdf pdf = minimal();
    pdf.object_stream(10, {{3, "(three)"}, {4, "[4 0 R]"}, {5, "<</Five 5>>"}})
        .entry(6, XrefInObjectStream{10, 0})  // listed at the wrong index: found by searching
        .entry(7, XrefInObjectStream{10, 1})  // not in the stream's header
        .entry(8, XrefInObjectStream{11, 0})  // its stream is no stream
        .object(11, "<</Type/ObjStm>>");
    // /N promises ten pairs but the header holds three; the ones present must stay readable, which
    // the load of 14, the last of them, shows.
    pdf.object_stream(12, {{6, "(six)"}, {13, "13"}, {14, "14"}}, "/N 10");  // fewer pairs than /N
    // Lists 6 at index 2 of stream 12, where 14 lies, while 6 is really at index 0. The loader
    // must compare the number in the stream's header and search for the right pair.
    pdf.entry(6, XrefInObjectStream{12, 2});
    // Only a cross-reference stream can say that an object lies inside an object stream; a classic
    // table has no such entry.
    auto doc = open(pdf.with_xref_stream(20, "/Root 1 0 R"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(*load_object(*doc, 3, 0), PdfObject::make_string("three"));
    EXPECT_EQ(*load_object(*doc, 4, 0), PdfObject::make_array({PdfObject::make_reference({4, 0})}));
    EXPECT_EQ(*load_object(*doc, 6, 0), PdfObject::make_string("six"));
    EXPECT_EQ(*load_object(*doc, 14, 0), PdfObject::make_integer(14));
    // Stream 10 is readable but its header does not name 7, so the object counts as missing and is
    // null, not an error.
    EXPECT_TRUE(load_object(*doc, 7, 0)->is_null());
    const PdfError e = load_error(*doc, 8);
    // The error names stream 11, the object at fault, and not object 8 that was asked for.
    EXPECT_EQ(e.object_id(), (ObjectId{11, 0}));
    EXPECT_EQ(e.text(), "ожидался поток объектов");
}

TEST(LoadObject, ObjectStreamWithADamagedObject) {
    TestPdf pdf = minimal();
    pdf.object_stream(10, {{3, "<</A (unclosed"}});
    auto doc = open(pdf.with_xref_stream(20, "/Root 1 0 R"));
    ASSERT_TRUE(doc);
    const PdfError e = load_error(*doc, 3);
    // Here the stream itself is sound, so the error names the object inside it and the text
    // mentions the stream.
    EXPECT_EQ(e.object_id(), (ObjectId{3, 0}));
    EXPECT_TRUE(e.text().starts_with("в потоке объектов 10: ")) << e.text();
}

TEST(LoadObject, LoadingThatNeedsItselfFailsInsteadOfRecursing) {
    TestPdf pdf = minimal();
    // 3 lies in object stream 10, which the cross-reference says lies in itself.
    pdf.object_stream(10, {{3, "(three)"}}).entry(10, XrefInObjectStream{10, 0});
    // 4 lies in stream 11, 11 in 12, 12 in 11.
    pdf.entry(4, XrefInObjectStream{11, 0}).entry(11, XrefInObjectStream{12, 0}).entry(12, XrefInObjectStream{11, 1});
    // 5 lies in stream 30, 30 in 31, ... a chain of 100 object streams.
    pdf.entry(5, XrefInObjectStream{30, 0});
    // Each stream from 30 to 129 is listed inside the next one. No number repeats, so the cycle
    // check does not catch this chain and a separate depth limit has to stop it.
    for (std::uint32_t s = 30; s < 130; ++s) pdf.entry(s, XrefInObjectStream{s + 1, 0});
    auto doc = open(pdf.with_xref_stream(200, "/Root 1 0 R"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(load_error(*doc, 3).text(), "циклическая ссылка");
    EXPECT_EQ(load_error(*doc, 4).text(), "циклическая ссылка");
    EXPECT_EQ(load_error(*doc, 5).text(), "слишком глубокая вложенность объектов");
    EXPECT_EQ(load_error(*doc, 3).kind(), PdfErrorKind::BadObject);
}

TEST(LoadObject, LengthInsideTheObjectStreamBeingReadFallsBackToEndstream) {
    // Object stream 10 says its /Length is object 4, which lies inside object stream 10: the
    // stream data is 18 bytes, header (8) and body (10).
    TestPdf pdf = minimal();
    // Loading 3 needs stream 10, whose /Length is object 4, which needs stream 10 again. That
    // inner load must fail without failing the outer one, and the data then ends at endstream. In
    // the body "(three)" and a newline take 8 bytes, so 4 starts at offset 8.
    pdf.object(10, "<</Type/ObjStm/N 2/First 8/Length 4 0 R>>stream\n3 0 4 8 (three)\n18\nendstream")
        .entry(3, XrefInObjectStream{10, 0})
        .entry(4, XrefInObjectStream{10, 1});
    auto doc = open(pdf.with_xref_stream(20, "/Root 1 0 R"));
    ASSERT_TRUE(doc);
    auto three = load_object(*doc, 3, 0);
    ASSERT_OK(three);
    EXPECT_EQ(*three, PdfObject::make_string("three"));
    // Once the stream has been read, its own length object loads like any other.
    EXPECT_EQ(*load_object(*doc, 4, 0), PdfObject::make_integer(18));
}

TEST(LoadPdfDocument, HybridFileWhoseTableListsPackedObjectsAsFree) {
    auto doc = load_pdf_document(testing::read_file(testing::fixture_path("hybrid-free.pdf")));
    ASSERT_OK(doc);
    const std::string qpdf_pages = testing::read_file(testing::fixture_path("hybrid-free.npages.txt"));
    // The stored output of qpdf ends with a newline, so one is added before comparing.
    EXPECT_EQ(std::to_string((*doc)->pages.size()) + "\n", qpdf_pages);
    auto info = resolve_object(**doc, *(*doc)->trailer().find("Info"));
    ASSERT_OK(info);
    EXPECT_EQ(*info->dictionary()->find("Title"), PdfObject::make_string("Hybrid fixture"));
}

TEST(ResolveObject, FollowsAtMost64References) {
    // Object k refers to k + 1; object n is the integer 42.
    auto chain_of = [](std::uint32_t n) {
        TestPdf pdf = minimal();
        // Objects 10 to 10 + n - 2 each refer to the next and the last one is 42. For n = 63 the
        // references are in 10 to 71 and the integer is object 72.
        for (std::uint32_t k = 10; k < 10 + n - 1; ++k) pdf.object(k, fmt::format("{} 0 R", k + 1));
        pdf.object(10 + n - 1, "42");
        return open(pdf.with_table("/Root 1 0 R"));
    };
    const PdfObject start = PdfObject::make_reference({10, 0});
    // Counting the start reference, 63 references lead to the integer and succeed; one more,
    // below, is an error and not a null.
    auto doc = chain_of(63);
    ASSERT_TRUE(doc);
    EXPECT_EQ(*resolve_object(*doc, start), PdfObject::make_integer(42));
    doc = chain_of(64);
    ASSERT_TRUE(doc);
    auto resolved = resolve_object(*doc, start);
    ASSERT_FALSE(resolved.has_value());
    EXPECT_EQ(pdf_error_to_string(resolved.error()), "файл повреждён: слишком длинная цепочка ссылок");
    // A value that is not a reference comes back unchanged.
    EXPECT_EQ(*resolve_object(*doc, PdfObject::make_integer(3)), PdfObject::make_integer(3));
}

TEST(DictLookups, ResolvedAndNumbers) {
    // Object 5 is an unclosed dictionary. The document still opens, because the damage matters
    // only when that object is loaded.
    auto doc = open(minimal().object(3, "2.5").object(4, "(text)").object(5, "<<").with_table("/Root 1 0 R"));
    ASSERT_TRUE(doc);
    PdfDictionary dict;
    dict.insert("Real", PdfObject::make_reference({3, 0}));
    dict.insert("Text", PdfObject::make_reference({4, 0}));
    dict.insert("Broken", PdfObject::make_reference({5, 0}));
    dict.insert("Int", PdfObject::make_integer(7));
    EXPECT_EQ(**dict_get_resolved(*doc, dict, "Real"), PdfObject::make_real(2.5));
    // Two levels of result: an absent key is a success holding nothing, while a broken object, in
    // the next check, is an error.
    EXPECT_FALSE(dict_get_resolved(*doc, dict, "Absent")->has_value());
    EXPECT_FALSE(dict_get_resolved(*doc, dict, "Broken").has_value());
    EXPECT_EQ(dict_get_number(*doc, dict, "Real"), 2.5);
    EXPECT_EQ(dict_get_number(*doc, dict, "Int"), 7.0);
    // dict_get_number has a single level, so a value of the wrong type, a broken object and an
    // absent key all give nullopt.
    EXPECT_EQ(dict_get_number(*doc, dict, "Text"), std::nullopt);
    EXPECT_EQ(dict_get_number(*doc, dict, "Broken"), std::nullopt);
    EXPECT_EQ(dict_get_number(*doc, dict, "Absent"), std::nullopt);
}

TEST(SetObject, ChangedObjectsWinOverTheFileAndAreListedInOrder) {
    auto doc = open(minimal().object(5, "(from the file)").with_table("/Root 1 0 R"));
    ASSERT_TRUE(doc);
    // Loaded before the change on purpose: the new object must win over the cached one as well as
    // over the file.
    EXPECT_EQ(*load_object(*doc, 5, 0), PdfObject::make_string("from the file"));  // now cached
    EXPECT_TRUE(modified_objects(*doc).empty());

    set_object(*doc, 9, 0, PdfObject::make_integer(9));
    set_object(*doc, 5, 2, PdfObject::make_string("first"));
    // The second change of 5 replaces the first along with its generation, so the list below holds
    // one entry for 5, with generation 1.
    set_object(*doc, 5, 1, PdfObject::make_string("changed"));
    EXPECT_EQ(*load_object(*doc, 5, 0), PdfObject::make_string("changed"));
    EXPECT_EQ(*load_object(*doc, 5, 3), PdfObject::make_string("changed"));

    const auto modified = modified_objects(*doc);
    ASSERT_EQ(modified.size(), 2u);
    // Ordered by number, not by time: 9 was set first but comes last.
    EXPECT_EQ(modified[0].number, 5u);
    EXPECT_EQ(modified[0].generation, 1u);
    EXPECT_EQ(modified[0].object, PdfObject::make_string("changed"));
    EXPECT_EQ(modified[1].number, 9u);
}

TEST(NextObjectNumber, StartsPastEveryKnownNumberAndCountsUp) {
    auto doc = open(minimal().with_table("/Root 1 0 R/Size 40"));
    ASSERT_TRUE(doc);
    // The file has only objects 1 and 2, yet /Size says 40, so counting starts there. Each call
    // uses up the number it returns.
    EXPECT_EQ(*next_object_number(*doc), 40u);
    EXPECT_EQ(*next_object_number(*doc), 41u);

    // Opened again because the first document has already begun to count.
    doc = open(minimal().with_table("/Root 1 0 R/Size 40"));
    ASSERT_TRUE(doc);
    // Even a null object occupies its number: 57 lies above /Size, so counting starts at 58.
    set_object(*doc, 57, 0, PdfObject{});
    EXPECT_EQ(*next_object_number(*doc), 58u);
    EXPECT_EQ(*next_object_number(*doc), 59u);
}

// A classic table with entries 0 to 2 and a last subsection for `number`, with /Size 3.
std::string file_listing_number(std::uint64_t number) {
    TestPdf pdf = minimal();
    const std::string body = pdf.with_table("/Root 1 0 R");
    // The first match is the table's own keyword; the one inside "startxref" comes later in the
    // file.
    const std::size_t xref = body.find("xref\n");
    const std::size_t trailer = body.find("trailer\n");
    // The extra subsection goes between the table and the trailer, after the xref keyword, so the
    // keyword's offset stays valid for startxref. The entry has the fixed 20 bytes of a classic
    // table line.
    std::string out = body.substr(0, trailer) + fmt::format("{} 1\n0000000009 00000 n \n", number) +
                      body.substr(trailer, body.find("startxref") - trailer);
    return out + fmt::format("startxref\n{}\n%%EOF\n", xref);
}

TEST(NextObjectNumber, NeverHandsOutANumberOfTheCrossReferenceNorWrapsAround) {
    // A /Size of 3 below a cross-reference that lists object 9.
    auto doc = open(file_listing_number(9));
    ASSERT_TRUE(doc);
    ASSERT_EQ(dict_get_integer(doc->trailer(), "Size"), 3);
    // Starting from /Size would give 3 and reach the listed 9 after a few calls; the highest
    // listed number decides, so the answer is 10.
    EXPECT_EQ(*next_object_number(*doc), 10u);

    // Lists 4294967294, which leaves exactly one number, 4294967295, to hand out.
    doc = open(file_listing_number(std::numeric_limits<std::uint32_t>::max() - 1));
    ASSERT_TRUE(doc);
    EXPECT_EQ(*next_object_number(*doc), std::numeric_limits<std::uint32_t>::max());
    // Adding one more would wrap around to 0, so the call must report an error instead.
    auto exhausted = next_object_number(*doc);
    ASSERT_FALSE(exhausted.has_value());
    EXPECT_EQ(exhausted.error().kind(), PdfErrorKind::EditFailed);
    EXPECT_EQ(pdf_error_to_string(exhausted.error()), "правка не выполнена: номера объектов исчерпаны");
}

TEST(OnceSlots, HoldWhatTheirEditorStored) {
    auto doc = open(minimal().with_table("/Root 1 0 R"));
    ASSERT_TRUE(doc);
    // A slot nobody has filled reads as nullopt, which is how an editor can tell that nothing was
    // stored yet.
    EXPECT_EQ(doc->text_layer_font.get(), std::nullopt);
    doc->text_layer_font.set(ObjectId{12, 0});
    EXPECT_EQ(doc->text_layer_font.get(), (ObjectId{12, 0}));
    EXPECT_EQ(doc->embedded_fonts.find("PT Sans"), std::nullopt);
    doc->embedded_fonts.insert("PT Sans", ObjectId{13, 0});
    EXPECT_EQ(doc->embedded_fonts.find("PT Sans"), (ObjectId{13, 0}));
}

// One value for `key` counting its computations; kept when `kept_bytes` is not 0.
std::shared_ptr<const void> counted(const PdfDocument& doc, const std::string& key, std::atomic<int>& count,
                                    std::size_t kept_bytes, int value = 7, int milliseconds = 0) {
    // The lambda captures by reference, so the counter must outlive the call; it is atomic because
    // several threads may pass the same one.
    return shared_result(doc, key, [&] {
        ++count;
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        // The size is whatever the caller declares, not the size of the int, so tests can fill the
        // budget without allocating that much.
        return SharedResult{std::make_shared<const int>(value), kept_bytes};
    });
}

// The value comes back without its type; the cast is valid only for results made by counted, which
// stores an int.
int value_of(const std::shared_ptr<const void>& value) { return *static_cast<const int*>(value.get()); }

TEST(SharedResults, CallersAtOnceGetOneComputation) {
    auto doc = open(minimal().with_table("/Root 1 0 R"));
    ASSERT_TRUE(doc);
    std::atomic<int> count = 0;
    std::vector<std::thread> threads;
    std::atomic<int> sevens = 0;
    // Holds the eight threads until all have arrived, so that they ask for the value at nearly the
    // same time; the 50 ms of computing gives the others time to find it under way.
    std::latch start(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            // Those that come while the first computes wait for it; those that come later find
            // the kept value: either way one computation.
            if (value_of(counted(*doc, "a", count, 100, 7, 50)) == 7) ++sevens;
        });
    }
    // All threads must have ended before the counters are compared.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(sevens, 8);
    EXPECT_EQ(count, 1);
    // A value without a size is not kept afterwards.
    counted(*doc, "b", count, 0);
    counted(*doc, "b", count, 0);
    // One computation from the threads and two for "b", since a size of 0 means the second call
    // finds nothing kept.
    EXPECT_EQ(count, 3);
}

TEST(SharedResults, KeptUntilAnObjectChangesAndWithinTheirBudget) {
    auto doc = open(minimal().with_table("/Root 1 0 R"));
    ASSERT_TRUE(doc);
    std::atomic<int> count = 0;
    counted(*doc, "kept", count, 100);
    counted(*doc, "kept", count, 100);
    EXPECT_EQ(count, 1);
    // Object 5 has nothing to do with the key: any change to the document drops the kept results.
    // The new value 8 shows that the old 7 is not served again.
    set_object(*doc, 5, 0, PdfObject::make_integer(1));
    EXPECT_EQ(value_of(counted(*doc, "kept", count, 100, 8)), 8);
    EXPECT_EQ(count, 2);

    // Two values of more than half the budget: the older is dropped for the newer.
    const std::size_t large = kMaxSharedResultBytes / 2 + 1;
    counted(*doc, "first", count, large);
    counted(*doc, "second", count, large);
    EXPECT_EQ(count, 4);
    // Still kept, so the count stays at 4; "first" was dropped for it and is computed again below,
    // which makes 5.
    counted(*doc, "second", count, large);
    EXPECT_EQ(count, 4);
    counted(*doc, "first", count, large);
    EXPECT_EQ(count, 5);
    // A value larger than the whole budget is never kept.
    counted(*doc, "huge", count, kMaxSharedResultBytes + 1);
    counted(*doc, "huge", count, kMaxSharedResultBytes + 1);
    // Both calls computed, 5 + 2, because a value over the whole budget is handed to its caller
    // without being stored.
    EXPECT_EQ(count, 7);
}

}  // namespace
}  // namespace velkora::pdf
