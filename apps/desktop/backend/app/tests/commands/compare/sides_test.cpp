// Opening the sides of a comparison: what the user interface sends, tabs and hidden documents,
// files of every kind, and the errors, after which nothing is held.

#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"
#include "velkora-app/commands/document_arguments.hpp"

#include "compare_fixtures.hpp"
#include "test_documents.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

std::filesystem::path document_fixture(const std::string& name) {
    return std::filesystem::path(VELKORA_DOCUMENT_FIXTURES) / name;
}

// The lock lasts only for this expression, so the size is read under it and the list is free again
// when the caller goes on.
std::size_t hidden_count(Harness& h) { return h.state().documents.open_documents.lock()->hidden.size(); }

}  // namespace

// The order of the fields does not matter and unknown ones are ignored. Each refused value is
// matched to its exact error text.
TEST(SourceDto, ReadsBothKindsAndRefusesTheRest) {
    const auto document = deserialize_source_dto(Json{{"kind", "document"}, {"id", 7}, {"extra", true}});
    ASSERT_TRUE(document);
    EXPECT_EQ(std::get<DocumentSource>(*document).id, 7U);
    const auto file = deserialize_source_dto(Json{{"path", "/tmp/а.pdf"}, {"kind", "file"}});
    ASSERT_TRUE(file);
    EXPECT_EQ(std::get<FileSource>(*file).path, "/tmp/а.pdf");

    // The cases go from the outside in: the value is an object, `kind` is present, is a string and
    // is a known one, and then the field of that kind is present and of the right type. A negative
    // id is an invalid value, while a fraction or a string is an invalid type.
    const std::vector<std::pair<Json, std::string>> refused = {
        {Json::array(), "invalid type: sequence, expected internally tagged enum SourceDto"},
        {Json{{"id", 1}}, "missing field `kind`"},
        {Json{{"kind", 1}}, "invalid type: integer `1`, expected variant identifier"},
        {Json{{"kind", "tab"}}, "unknown variant `tab`, expected `document` or `file`"},
        {Json{{"kind", "document"}}, "missing field `id`"},
        {Json{{"kind", "document"}, {"id", -1}}, "invalid value: integer `-1`, expected u64"},
        {Json{{"kind", "document"}, {"id", 1.5}}, "invalid type: floating point `1.5`, expected u64"},
        {Json{{"kind", "document"}, {"id", "1"}}, "invalid type: string \"1\", expected u64"},
        {Json{{"kind", "file"}}, "missing field `path`"},
        {Json{{"kind", "file"}, {"path", nullptr}}, "invalid type: null, expected a string"},
    };
    for (const auto& [value, text] : refused) {
        const auto read = deserialize_source_dto(value);
        ASSERT_FALSE(read) << value.dump();
        EXPECT_EQ(read.error(), (JsonError{JsonErrorKind::Shape, text}));
    }
}

TEST(CompareSides, ErrorsLeaveNothingHeld) {
    Harness h;
    TempDir dir;
    // The extension picks the reader, not the content. A workbook named .docx therefore fails in
    // the DOCX reader, and a contract named .xlsx in the workbook reader.
    write_text(dir / "book.docx", read_text(compare_fixture("book-v1.xlsx")));
    write_text(dir / "contract.xlsx", read_text(compare_fixture("v1.docx")));
    write_text(dir / "a.pdf", "not a pdf");
    write_text(dir / "broken.png", "not a picture");
    write_text(dir / "noext", "text");
    // A name that is only a dot and letters has no extension for std::filesystem, so this file is
    // refused just like "noext".
    write_text(dir / ".pdf", "text");
    write_text(dir / "old.DOC", "text");
    // The message shows the extension in lower case, and letters outside ASCII are lowered too:
    // ".ÄÖ" becomes ".äö".
    write_text(dir / "таблица.ÄÖ", "text");
    // The extension is a supported one, so only the check for a regular file can refuse the
    // folder.
    std::filesystem::create_directories(dir / "folder.pdf");
    // The PDF component's own error for the same bytes supplies the expected text, so the case
    // below checks that it is passed on whole after the file's name.
    auto not_pdf = pdf::load_pdf_document(std::string("not a pdf"));
    ASSERT_FALSE(not_pdf);
    const std::string formats = " не поддерживается. Можно: PDF, JPG, PNG, TIFF, DOCX, XLSX, TXT, MD";

    // "missing.doc" is both absent and of an unsupported format. The expected text shows that
    // existence is checked before the format.
    const std::vector<std::pair<SourceDto, std::string>> cases = {
        {DocumentSource{42}, "Такой вкладки нет"},
        {FileSource{(dir / "missing.doc").string()}, "Файл не найден: " + (dir / "missing.doc").string()},
        {FileSource{(dir / "noext").string()}, "Формат ." + formats},
        {FileSource{(dir / ".pdf").string()}, "Формат ." + formats},
        {FileSource{(dir / "old.DOC").string()}, "Формат .doc" + formats},
        {FileSource{(dir / "таблица.ÄÖ").string()}, "Формат .äö" + formats},
        {FileSource{(dir / "folder.pdf").string()}, "Это не обычный файл: «folder.pdf»"},
        {FileSource{(dir / "a.pdf").string()},
         "Не удалось открыть «a.pdf»: " + pdf::pdf_error_to_string(not_pdf.error())},
        {FileSource{(dir / "broken.png").string()}, "Картинка не читается: формат картинки не распознан"},
        {FileSource{(dir / "book.docx").string()}, "источник не прочитан: docx: нет word/document.xml"},
        {FileSource{(dir / "contract.xlsx").string()}, "источник не прочитан: xlsx: формат книги не распознан"},
    };
    for (const auto& [source, text] : cases) {
        std::vector<std::uint64_t> held;
        // Called directly and not through open_side, since the error itself is what is compared.
        const auto side = open_compare_side(h.shell, h.state().work, source, false, false, held);
        ASSERT_FALSE(side) << text;
        EXPECT_EQ(side.error(), text);
        EXPECT_TRUE(held.empty()) << text;
        // The harness is shared by all the cases, so a hidden document left behind by one would
        // also show up in those after it.
        EXPECT_EQ(hidden_count(h), 0U) << text;
    }
}

TEST(CompareSides, TabsAndHiddenDocuments) {
    Harness h;
    {
        OpenDocument scan = make_document(3, "/папка/скан.TIFF", 2);
        // Both pages are marked as scans, which is where the ocrTotal of 2 below comes from.
        scan.scan_pages = {0, 1};
        auto documents = h.state().documents.open_documents.lock();
        // The list a document stands in decides its state: one in `documents` is an open tab, and
        // one in `hidden` is reported as closed. The block ends the lock before open_side looks
        // the documents up.
        documents->documents.push_back(session_of(std::move(scan)));
        documents->hidden.push_back(session_of(make_document(5, "/папка/закрытый.Pdf")));
    }
    std::vector<std::uint64_t> held;
    const CompareSide tab = open_side(h, DocumentSource{3}, held);
    // The whole text is compared, so the order of the keys counts as well as their values. The
    // upper-case .TIFF still gives the format "image".
    EXPECT_EQ(compare_side_json(tab).dump(),
              R"({"name":"скан.TIFF","path":"/папка/скан.TIFF","docId":3,"pages":true,"format":"image",)"
              R"("pageCount":2,"closed":false,"ocrDone":0,"ocrTotal":2,"ocrFailed":0})");
    // Opening a tab as a side takes no hold on it; only hidden documents get into this list.
    EXPECT_TRUE(held.empty());

    {
        // Recognition results count only in the document's own generation.
        auto document = lock_document(h.state().documents, 3);
        auto recognition = (*document)->recognition->lock();
        recognition->generation = 3;
        // One of the two scanned pages is finished, so ocr_done is 1 while the generations agree.
        recognition->finished_pages[1] = {};
    }
    EXPECT_EQ(open_side(h, DocumentSource{3}, held).ocr_done, 1U);
    (*lock_document(h.state().documents, 3))->recognition->lock()->generation = 2;
    // The finished page is still in the map, but the generation set just above no longer matches
    // the document's, so it is not counted.
    EXPECT_EQ(open_side(h, DocumentSource{3}, held).ocr_done, 0U);

    const CompareSide closed = open_side(h, DocumentSource{5}, held);
    EXPECT_TRUE(closed.closed);
    EXPECT_EQ(closed.format, "pdf");
    // Opening the same hidden document again adds no second entry: its id stands in the list once.
    open_side(h, DocumentSource{5}, held);
    EXPECT_EQ(held, std::vector<std::uint64_t>{5});
}

// Each opening of a paged file makes a hidden document of its own, even for the same path, and its
// id goes into `held` in the order of opening.
TEST(CompareSides, PagedFilesBecomeHiddenDocuments) {
    Harness h;
    TempDir dir;
    write_text(dir / "V1.PDF", read_text(compare_fixture("v1.pdf")));
    std::vector<std::uint64_t> held;
    const CompareSide first = open_side(h, FileSource{(dir / "V1.PDF").string()}, held);
    const CompareSide second = open_side(h, FileSource{(dir / "V1.PDF").string()}, held);
    EXPECT_EQ(first.format, "pdf");
    EXPECT_EQ(first.name, "V1.PDF");
    EXPECT_EQ(first.path, second.path);
    // The ids are optional, and the lines below dereference them.
    ASSERT_TRUE(first.doc_id && second.doc_id);
    EXPECT_NE(*first.doc_id, *second.doc_id);
    EXPECT_EQ(held, (std::vector<std::uint64_t>{*first.doc_id, *second.doc_id}));
    // A document hidden because it was opened for the comparison is not a closed tab, unlike
    // document 5 in the test above.
    EXPECT_FALSE(first.closed);
    {
        auto documents = h.state().documents.open_documents.lock();
        // The user's tabs are left alone: the files appear only among the hidden documents.
        EXPECT_TRUE(documents->documents.empty());
        ASSERT_EQ(documents->hidden.size(), 2U);
        EXPECT_EQ(documents->hidden[0]->id(), *first.doc_id);
    }

    const CompareSide picture = open_side(h, FileSource{compare_fixture("two-frames.TIF").string()}, held);
    EXPECT_EQ(picture.format, "image");
    // Each frame of the TIFF is a page, and each page is a picture that needs recognition. None
    // has been run, so the done count stays 0.
    EXPECT_EQ(picture.page_count, 2U);
    EXPECT_EQ(picture.ocr_total, 2U);
    EXPECT_EQ(picture.ocr_done, 0U);
    EXPECT_EQ(hidden_count(h), 3U);
    const CompareSide tiff = open_side(h, FileSource{document_fixture("fax-3.tif").string()}, held);
    EXPECT_EQ(tiff.ocr_total, 3U);
}

// These files are parsed while the side is opened, so the side carries its document with it. There
// is no document id, no pages, nothing to recognise and nothing to hold.
TEST(CompareSides, TextLikeFilesAreReadAtOnce) {
    Harness h;
    std::vector<std::uint64_t> held;
    const std::string path = compare_fixture("v1.docx").string();
    const CompareSide first = open_side(h, FileSource{path}, held);
    const CompareSide second = open_side(h, FileSource{path}, held, true, true);
    // The path is put into the expected text unescaped, which works as long as it has no quotes or
    // backslashes.
    EXPECT_EQ(compare_side_json(first).dump(),
              R"({"name":"v1.docx","path":")" + path +
                  R"(","docId":null,"pages":false,"format":"docx","pageCount":0,"closed":false,)"
                  R"("ocrDone":0,"ocrTotal":0,"ocrFailed":0})");
    EXPECT_EQ(first.path, second.path);
    ASSERT_TRUE(first.document && second.document);
    // The options reach the keys.
    EXPECT_EQ(tokens_of(*first.document).front()->key, "ДОГОВОР");
    EXPECT_EQ(tokens_of(*second.document).front()->key, "договор");
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(hidden_count(h), 0U);
    EXPECT_EQ(models_not_loaded_text(), "модели не загружены");
}
