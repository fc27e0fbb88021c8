// Whole rewrites handed on in pieces: the data of the file's own streams goes out as it lies in the
// file, while changed, updated and decrypted objects are written from what the document holds now.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-pdf/document_writer.hpp"
#include "velkora-pdf/encrypt_write.hpp"

#include "document_support.hpp"

namespace velkora::pdf {
namespace {

using testing::fixture_path;
using testing::open_pdf;
using testing::pdftotext;
using testing::qpdf_check;
using testing::qpdf_check_is_clean;
using testing::read_file;
using testing::TempFolder;

// Objects numbered from 1, with a classic table and a trailer naming object 1 as the catalog.
std::string file_of(const std::vector<std::string>& bodies) {
    std::string file = "%PDF-1.4\n";
    std::string table = fmt::format("xref\n0 {}\n0000000000 65535 f \n", bodies.size() + 1);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        table += fmt::format("{:010} 00000 n \n", file.size());
        file += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, bodies[i]);
    }
    const std::size_t xref = file.size();
    return file + table +
           fmt::format("trailer\n<</Size {}/Root 1 0 R>>\nstartxref\n{}\n%%EOF\n", bodies.size() + 1, xref);
}

// `file` with an update appended that gives object `number` the new `body`.
std::string updated(const std::string& file, std::uint32_t number, const std::string& body) {
    const std::size_t previous = std::stoul(file.substr(file.rfind("startxref\n") + 10));
    std::string out = file;
    const std::size_t offset = out.size();
    out += fmt::format("{} 0 obj\n{}\nendobj\n", number, body);
    const std::size_t xref = out.size();
    out += fmt::format("xref\n0 1\n0000000000 65535 f \n{} 1\n{:010} 00000 n \n", number, offset);
    return out + fmt::format("trailer\n<</Size 9/Root 1 0 R/Prev {}>>\nstartxref\n{}\n%%EOF\n", previous, xref);
}

std::string text_content(const std::string& words, int y) {
    return fmt::format("BT /F1 12 Tf 72 {} Td ({}) Tj ET", y, words);
}

// A content stream longer than a piece of output: a long comment before its text.
const std::string kLongContent = "%" + std::string(3 * kOutputPieceSize, 'x') + "\n" + text_content("Third part", 660);

// One page drawn by three content streams: one whose /Length is another object, one whose
// /Length is wrong (the data runs to "endstream") after a CR LF, and one longer than a piece.
std::string three_streams_file() {
    const std::string first = text_content("First part", 700);
    const std::string second = text_content("Second part", 680);
    return file_of({
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 800]/Contents[4 0 R 6 0 R 7 0 R]"
        "/Resources<</Font<</F1 8 0 R>>>>>>",
        "<</Length 5 0 R>>\nstream\n" + first + "\nendstream",
        std::to_string(first.size()),
        "<</Length 9999>>\nstream\r\n" + second + "\r\nendstream",
        fmt::format("<</Length {}>>\nstream\n{}\nendstream", kLongContent.size(), kLongContent),
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
    });
}

struct Pieces {
    std::vector<std::string_view> views;  // as handed on; valid while the document lives
    std::string whole;
};

Pieces write_in_pieces(const PdfDocument& doc, const EncryptionSetup* setup = nullptr) {
    Pieces pieces;
    auto written = write_full_document_to(
        doc,
        [&pieces](std::string_view piece) {
            pieces.views.push_back(piece);
            pieces.whole.append(piece);
            return true;
        },
        setup);
    EXPECT_TRUE(written) << pdf_error_to_string(written.error());
    if (written) {
        EXPECT_EQ(*written, pieces.whole.size());
    }
    return pieces;
}

bool lies_in(std::string_view piece, const std::string& bytes) {
    return piece.data() >= bytes.data() && piece.data() + piece.size() <= bytes.data() + bytes.size();
}

std::string checked_text(const std::string& written, const std::string& password = {}) {
    TempFolder folder;
    const std::string out = folder.write("out.pdf", written);
    const auto check = qpdf_check(out, password);
    EXPECT_TRUE(qpdf_check_is_clean(check)) << check.output;
    return pdftotext(out, password);
}

TEST(WriteFullDocumentTo, TheFilesStreamsGoOutAsTheyLieThereWithTrueLengths) {
    auto doc = open_pdf(three_streams_file());
    ASSERT_TRUE(doc);
    const Pieces pieces = write_in_pieces(*doc);
    EXPECT_EQ(pieces.whole, write_full_document(*doc).value_or(""));

    // The long stream is handed on from the source file itself, not from a copy.
    const auto from_source = std::ranges::find_if(
        pieces.views, [&](std::string_view piece) { return piece == kLongContent && lies_in(piece, doc->bytes()); });
    EXPECT_NE(from_source, pieces.views.end());
    for (const std::string_view piece : pieces.views) EXPECT_LE(piece.size(), kLongContent.size());

    const std::string text = checked_text(pieces.whole);
    for (const char* part : {"First part", "Second part", "Third part"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    EXPECT_NE(pieces.whole.find(fmt::format("<</Length {}>>\nstream\n{}\nendstream",
                                            text_content("Second part", 680).size(), text_content("Second part", 680))),
              std::string::npos);
}

TEST(WriteFullDocumentTo, ChangedUpdatedAndDecryptedObjectsAreWrittenAsTheyAreNow) {
    const std::string update = text_content("Updated part", 700);
    auto doc = open_pdf(
        updated(three_streams_file(), 4, fmt::format("<</Length {}>>\nstream\n{}\nendstream", update.size(), update)));
    ASSERT_TRUE(doc);
    const std::string change = text_content("Changed part", 680);
    set_object(*doc, 6, 0, PdfObject::make_stream(PdfStream{{}, change}));
    std::string text = checked_text(write_in_pieces(*doc).whole);
    for (const char* part : {"Updated part", "Changed part", "Third part"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    for (const char* gone : {"First part", "Second part"}) EXPECT_EQ(text.find(gone), std::string::npos) << gone;

    // Encrypted on the way out, and read back from an encrypted source: never the raw bytes.
    auto setup = build_encryption("u", "o", kAllPermissions);
    ASSERT_OK(setup);
    const std::string encrypted = write_in_pieces(*doc, &*setup).whole;
    EXPECT_EQ(encrypted.find("Third part"), std::string::npos);
    EXPECT_EQ(checked_text(encrypted, "u"), text);
    auto reopened = open_pdf(encrypted, "u");
    ASSERT_TRUE(reopened);
    EXPECT_EQ(checked_text(write_in_pieces(*reopened).whole), text);
}

TEST(WriteFullDocumentTo, ASinkThatRefusesStopsTheWrite) {
    auto doc = open_pdf(three_streams_file());
    ASSERT_TRUE(doc);
    int calls = 0;
    auto written = write_full_document_to(*doc, [&calls](std::string_view) { return ++calls < 2; });
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), PdfError::edit_failed("вывод файла прерван"));
    EXPECT_EQ(calls, 2);
}

// Only a stream that the file holds at an offset of its own, unchanged and unencrypted, is left
// in the file; its bytes there are the data load_object reads.
TEST(LoadObjectOutline, LeavesOnlyTheFilesOwnPlainStreamsInTheFile) {
    auto doc = open_pdf(three_streams_file());
    ASSERT_TRUE(doc);
    for (const std::uint32_t number : {4u, 6u, 7u}) {
        auto outline = load_object_outline(*doc, number, 0);
        ASSERT_OK(outline);
        ASSERT_TRUE(outline->data_in_file) << number;
        ASSERT_NE(outline->object.stream(), nullptr);
        EXPECT_TRUE(outline->object.stream()->data.empty());
        auto loaded = load_object(*doc, number, 0);
        ASSERT_OK(loaded);
        EXPECT_EQ(bytes_in(doc->bytes(), *outline->data_in_file), loaded->stream()->data) << number;
        EXPECT_EQ(outline->object.stream()->dict, loaded->stream()->dict);
    }
    auto font = load_object_outline(*doc, 8, 0);
    ASSERT_OK(font);
    EXPECT_FALSE(font->data_in_file);
    EXPECT_EQ(font->object, *load_object(*doc, 8, 0));

    set_object(*doc, 4, 0, PdfObject::make_stream(PdfStream{{}, "q Q"}));
    auto changed = load_object_outline(*doc, 4, 0);
    ASSERT_OK(changed);
    EXPECT_FALSE(changed->data_in_file);
    EXPECT_EQ(changed->object.stream()->data, "q Q");

    auto encrypted = open_pdf(read_file(fixture_path("text-aes256.pdf")), "u");
    ASSERT_TRUE(encrypted);
    int streams = 0;
    for (const auto& [number, entry] : encrypted->xref().entries) {
        auto loaded = load_object(*encrypted, number, 0);
        if (!loaded || !loaded->stream() || !std::holds_alternative<XrefInFile>(entry)) continue;
        ++streams;
        auto decrypted = load_object_outline(*encrypted, number, 0);
        ASSERT_OK(decrypted);
        EXPECT_FALSE(decrypted->data_in_file);
        EXPECT_EQ(decrypted->object, *loaded);
    }
    EXPECT_GT(streams, 0);
}

}  // namespace
}  // namespace velkora::pdf
