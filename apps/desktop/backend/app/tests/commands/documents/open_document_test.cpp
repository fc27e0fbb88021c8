// open_document on real files: plain, damaged, empty and encrypted PDFs, pictures, and the
// classification of what opens.

#include <regex>

#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"
#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"
#include "document_fixtures.hpp"
#include "test_documents.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

CommandResult open(Harness& h, const fs::path& path, Json password = nullptr) {
    return h.call("open_document", Json{{"path", path.string()}, {"password", std::move(password)}});
}

std::size_t tab_count(Harness& h) { return h.call("document_tabs").value().size(); }

// The current bytes of the active document, written to a file for the outside tools.
fs::path active_bytes_file(Harness& h, const TempDir& dir) {
    auto bytes = document_bytes(**lock_active_document(h.state().documents));
    EXPECT_TRUE(bytes);
    write_text(dir / "current.pdf", bytes.value_or(""));
    return dir / "current.pdf";
}

}  // namespace

TEST(OpenDocument, FilesThatDoNotOpen) {
    Harness h;
    TempDir dir;
    write_text(dir / "a.pdf", fixture_bytes("not-a-pdf.pdf"));
    write_text(dir / "broken.png", "not a picture");
    fs::create_directories(dir / "folder.pdf");
    auto not_pdf = pdf::load_pdf_document(fixture_bytes("not-a-pdf.pdf"));
    ASSERT_FALSE(not_pdf);

    EXPECT_EQ(open(h, dir / "missing.pdf").error(), "Файл не найден: " + (dir / "missing.pdf").string());
    EXPECT_EQ(open(h, dir / "folder.pdf").error(), "Это не обычный файл: «folder.pdf»");
    EXPECT_EQ(open(h, dir / "a.pdf").error(),
              "Не удалось открыть «a.pdf»: " + pdf::pdf_error_to_string(not_pdf.error()));
    EXPECT_EQ(open(h, fixture("no-pages.pdf")).error(), "В файле «no-pages.pdf» нет страниц");
    EXPECT_EQ(open(h, dir / "broken.png").error(), "Картинка не читается: формат картинки не распознан");
    EXPECT_EQ(tab_count(h), 0u);
}

// A file whose startxref points into a compressed stream: the message says what is wrong in
// words, never the bytes found there (control characters, broken UTF-8, token dumps).
TEST(OpenDocument, ADamagedFileIsDescribedInWords) {
    Harness h;
    TempDir dir;
    std::string bytes = fixture_bytes("mixed.pdf");
    const std::size_t stream = bytes.find("stream\n");
    ASSERT_NE(stream, std::string::npos);
    std::size_t inside = stream + 7;
    while (inside < bytes.size() && static_cast<unsigned char>(bytes[inside]) < 0x80) ++inside;
    ASSERT_LT(inside, bytes.size());
    const std::size_t pointer = bytes.rfind("startxref");
    ASSERT_NE(pointer, std::string::npos);
    bytes = bytes.substr(0, pointer) + "startxref\n" + std::to_string(inside) + "\n%%EOF\n";
    write_text(dir / "damaged.pdf", bytes);

    const auto opened = open(h, dir / "damaged.pdf");
    ASSERT_FALSE(opened);
    const std::string text = opened.error().text();
    EXPECT_TRUE(text.starts_with("Не удалось открыть «damaged.pdf»: файл повреждён")) << text;
    EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << text;  // U+FFFD
    for (const std::string_view dump : {"Keyword(", "Name(", "String(", "Integer(", "\\u"})
        EXPECT_EQ(text.find(dump), std::string::npos) << text;
    EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        << text;
    EXPECT_EQ(tab_count(h), 0u);
    EXPECT_TRUE(h.log_lines().back().ends_with(text.substr(text.find(':') + 2))) << h.log_lines().back();
}

TEST(OpenDocument, EncryptedFilesAskForTheirPassword) {
    Harness h;
    EXPECT_EQ(open(h, fixture("encrypted.pdf")).error(), "PASSWORD_REQUIRED");
    EXPECT_EQ(open(h, fixture("encrypted.pdf"), "не тот").error(), "WRONG_PASSWORD");
    EXPECT_EQ(tab_count(h), 0u);

    auto view = open(h, fixture("encrypted.pdf"), "секрет");
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ((*view)["protected"], true);
    EXPECT_EQ((*view)["pageCount"], 2);
    EXPECT_EQ((*view)["ocr"]["kind"], "text");
    EXPECT_EQ((*lock_active_document(h.state().documents))->open_password, "секрет");

    // The document keeps the file decrypted: qpdf reads it without a password.
    TempDir dir;
    const fs::path bytes = active_bytes_file(h, dir);
    EXPECT_NE(run_tool("qpdf --show-encryption " + quoted(bytes)).out.find("File is not encrypted"), std::string::npos);
    EXPECT_EQ(run_tool("qpdf --check " + quoted(bytes)).exit_code, 0);
}

TEST(OpenDocument, AnEmptyUserPasswordOpensWithoutAsking) {
    Harness h;
    auto view = open(h, fixture("owner-only.pdf"));
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ((*view)["protected"], false);
    EXPECT_EQ((*lock_active_document(h.state().documents))->open_password, "");
    TempDir dir;
    EXPECT_NE(run_tool("qpdf --show-encryption " + quoted(active_bytes_file(h, dir))).out.find("File is not encrypted"),
              std::string::npos);
}

TEST(OpenDocument, ClassificationOfWhatOpens) {
    struct Case {
        fs::path file;
        std::string kind;
        std::vector<std::uint64_t> ocr_pages;
        bool enhance_available;
    };
    const fs::path libreoffice = fs::path(VELKORA_SOURCE_ROOT_DIR) /
                                 "components/velkora-pdf/tests/fixtures/text/libreoffice-cyrillic.pdf";
    const Case cases[] = {
        {fixture("text.pdf"), "text", {}, false},       {libreoffice, "text", {}, false},
        {fixture("scan.pdf"), "scanned", {0, 1}, true}, {fixture("scan-layer.pdf"), "scan-layer", {}, false},
        {fixture("mixed.pdf"), "mixed", {2, 3}, true},  {fixture("text-and-layer.pdf"), "mixed", {2}, false},
    };
    Harness h;
    for (const Case& c : cases) {
        auto view = open(h, c.file);
        ASSERT_TRUE(view) << c.file << ": " << view.error();
        EXPECT_EQ((*view)["ocr"]["kind"], c.kind) << c.file;
        EXPECT_EQ((*view)["ocr"]["pagesToRecognize"], Json(c.ocr_pages)) << c.file;
        EXPECT_EQ((*view)["enhance"]["available"], c.enhance_available) << c.file;
    }
}

TEST(OpenDocument, PicturesOpenAsScannedPages) {
    Harness h;
    TempDir dir;
    write_text(dir / "photo.JPG", fixture_bytes("photo-300dpi.jpg"));
    auto view = open(h, dir / "photo.JPG");
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ((*view)["widthPt"], 720.0);
    EXPECT_EQ((*view)["heightPt"], 960.0);
    EXPECT_EQ((*view)["ocr"]["kind"], "scanned");
    EXPECT_EQ((*view)["ocr"]["pagesToRecognize"], Json::array({0}));
    EXPECT_EQ((*view)["enhance"]["available"], true);
    EXPECT_EQ((*view)["modified"], true);
    EXPECT_EQ((*view)["needsSaveAs"], true);
    EXPECT_EQ((*view)["protected"], false);

    auto fax = open(h, fixture("fax-3.tif"));
    ASSERT_TRUE(fax) << fax.error();
    EXPECT_EQ((*fax)["pageCount"], 3);
    EXPECT_EQ((*fax)["ocr"]["pagesToRecognize"], Json::array({0, 1, 2}));
}

TEST(OpenDocument, TheOpeningIsLogged) {
    Harness h;
    ASSERT_TRUE(open(h, fixture("mixed.pdf")));
    // The opening is the last line: without an engine no recognition starts.
    const auto lines = h.log_lines();
    ASSERT_GE(lines.size(), 1u);
    const std::string line = lines.back();
    const std::regex expected("00:00:00 открыт «mixed\\.pdf»: " + std::to_string(fixture_bytes("mixed.pdf").size()) +
                              " байт, страниц 4, вид mixed, распознать \\[3, 4\\]; разбор [0-9]+ мс, вид [0-9]+ мс");
    EXPECT_TRUE(std::regex_match(line, expected)) << line;
}

// What opens is held once: the document's source, its parse and the bytes of its unchanged
// revision are one buffer (a plain file as read, an encrypted file as its decrypted rewrite, a
// picture as the PDF made of it). Only a file with bytes before its header keeps two: the parse
// holds it from the header on, the source as read.
TEST(OpenDocument, TheFileIsHeldOnce) {
    TempDir dir;
    const std::string text = fixture_bytes("text.pdf"), led = std::string(40, ' ') + text;
    write_text(dir / "photo.jpg", fixture_bytes("photo-300dpi.jpg"));
    write_text(dir / "led.pdf", led);
    struct Case {
        fs::path path;
        Json password;
        std::string source;  // the source's bytes, when they are the file's
        bool shared;         // the parse reads the source's own buffer
    };
    const std::vector<Case> cases = {
        {fixture("text.pdf"), nullptr, text, true},
        {fixture("encrypted.pdf"), "секрет", "", true},
        {dir / "photo.jpg", nullptr, "", true},
        {dir / "led.pdf", nullptr, led, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        Harness h;
        ASSERT_TRUE(open(h, c.path, c.password));
        auto locked = lock_active_document(h.state().documents);
        ASSERT_TRUE(locked);
        const OpenDocument& document = **locked;
        EXPECT_EQ(document.source_bytes == document.pdf->shared_bytes(), c.shared);
        if (!c.source.empty()) {
            EXPECT_EQ(*document.source_bytes, c.source);
        }
        auto current = locked->current_bytes();
        ASSERT_TRUE(current);
        EXPECT_EQ(current->bytes, document.source_bytes);
    }
}

// A rebuild after a page operation parses the source again from the same buffer; the revision's
// bytes are then an update made apart, which starts with the source.
TEST(OpenDocument, AParseMadeAgainReadsTheSameBytes) {
    Harness h;
    ASSERT_TRUE(open(h, fixture("text.pdf")));
    auto locked = lock_active_document(h.state().documents);
    ASSERT_TRUE(locked);
    OpenDocument& document = **locked;
    const pdf::SharedBytes source = document.source_bytes;
    ASSERT_TRUE(record_page_step(document, {PageOp::Rotate{0, 90}}));
    ASSERT_TRUE(rebuild_document_pdf(document, nullptr));
    EXPECT_EQ(document.source_bytes, source);
    EXPECT_EQ(document.pdf->shared_bytes(), source);
    auto current = locked->current_bytes();
    ASSERT_TRUE(current);
    EXPECT_NE(current->bytes, source);
    EXPECT_TRUE(current->bytes->starts_with(*source));
}
