/*
 * Checks how a DOCX archive held in memory becomes comparison blocks, and which message comes back
 * when it cannot be read. Small body fragments are put together by p, r and cell, packed by
 * make_docx, read by read_docx_text and flattened to one string per block, where a bar parts the
 * lines. Error cases that depend on part names, entity declarations or sizes build their archive
 * directly and compare the cause text.
 */
#include "velkora-compare/docx.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outline.hpp"
#include "zip_builder.hpp"

namespace velkora::compare {
namespace {

using testing::make_docx;
using testing::make_zip;

// A failed read becomes a one-item list holding the cause, so a broken case shows its message in
// the mismatch and the loop goes on. The kind is checked with EXPECT_EQ because GoogleTest's fatal
// ASSERT macros cannot be used in a function that returns a value.
std::vector<std::string> docx_outline(const std::string& body) {
    auto document = read_docx_text("d.docx", make_docx(body), false, false);
    if (!document) return {"error: " + document.error().cause};
    EXPECT_EQ(document->kind, CompareSourceKind::Docx);
    return testing::outline(document->blocks);
}

std::string p(const std::string& runs) { return "<w:p>" + runs + "</w:p>"; }
// The text is pasted in without escaping: callers write entities themselves, and the error cases
// can slip in a bare ampersand or broken bytes.
std::string r(const std::string& text) { return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>"; }
// Takes whole paragraphs, not runs, so one cell can hold several paragraphs or a nested table.
std::string cell(const std::string& paragraphs) { return "<w:tc><w:tcPr/>" + paragraphs + "</w:tc>"; }

struct DocxCase {
    std::string name;
    std::string body;
    std::vector<std::string> blocks;
};

TEST(DocxReader, ParagraphsRowsAndInlineElements) {
    // Run texts are joined before they are split into words, so only a real space, tab or break
    // parts two words. A break starts a new line in a paragraph but acts as a plain space in a
    // table cell, where the whole row is one line. Paragraphs and rows without any word give no
    // block.
    const std::vector<DocxCase> cases = {
        {"only empty paragraphs", p("") + "<w:p/>" + p(r("  ")), {}},
        {"a word split over two runs",
         p(r("Пост") + "<w:r><w:rPr><w:b/></w:rPr><w:t>авщик</w:t></w:r>"),
         {"paragraph: Поставщик"}},
        {"two runs without spaces join", p(r("один") + r("два")), {"paragraph: одиндва"}},
        {"one space between runs stays", p(r("один") + r(" ") + r("два")), {"paragraph: один два"}},
        {"tabs give spaces", p(r("а") + "<w:r><w:tab/></w:r>" + r("б")), {"paragraph: а б"}},
        {"tab stops of the paragraph properties",
         p("<w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>" + r("x")),
         {"paragraph: x"}},
        {"a line break makes two lines", p(r("раз") + "<w:r><w:br/></w:r>" + r("два")), {"paragraph: раз | два"}},
        {"two line breaks make no empty line",
         p(r("раз") + "<w:r><w:br/><w:cr/></w:r>" + r("два")),
         {"paragraph: раз | два"}},
        {"deleted text and field instructions are not read",
         p("<w:del><w:r><w:delText>старое</w:delText></w:r></w:del><w:ins><w:r><w:t>новое</w:t></w:r></w:ins>"
           "<w:r><w:instrText> PAGE </w:instrText></w:r><w:hyperlink><w:r><w:t> ссылка</w:t></w:r></w:hyperlink>"),
         {"paragraph: новое ссылка"}},
        {"entities and character references",
         p(r("&lt;a&gt; &amp; &quot;b&apos; &#1046;&#x416;")),
         {"paragraph: <a> & \"b' ЖЖ"}},
        {"a row of three cells with an empty middle",
         "<w:tbl><w:tr>" + cell(p(r("первая"))) + cell(p("")) + cell(p(r(" третья "))) + "</w:tr></w:tbl>",
         {"tableRow: первая третья"}},
        {"a cell of two paragraphs, a line break inside a cell",
         "<w:tbl><w:tr>" + cell(p(r("раз")) + p(r("два"))) + cell(p(r("три") + "<w:br/>" + r("четыре"))) +
             "</w:tr></w:tbl>",
         {"tableRow: раз два три четыре"}},
        {"a row of empty cells",
         "<w:tbl><w:tr>" + cell(p("")) + cell("<w:p/>") + "</w:tr></w:tbl>" + p(r("после")),
         {"paragraph: после"}},
        {"paragraphs around a table",
         p(r("до")) + "<w:tbl><w:tr>" + cell(p(r("a"))) + "</w:tr><w:tr>" + cell(p(r("b"))) + "</w:tr></w:tbl>" +
             p(r("после")),
         {"paragraph: до", "tableRow: a", "tableRow: b", "paragraph: после"}},
        {"any prefix counts", "<x:p xmlns:x=\"urn:x\"><x:r><x:t>чужой</x:t></x:r></x:p>", {"paragraph: чужой"}},
        {"text outside text elements is ignored", p("<w:r>мусор<w:t>слово</w:t></w:r>"), {"paragraph: слово"}},
    };
    for (const DocxCase& c : cases) EXPECT_EQ(docx_outline(c.body), c.blocks) << c.name;
}

TEST(DocxReader, NestedLevelsKeepTheirOwnText) {
    // A text box inside a paragraph, written as alternate content with a fallback copy: the box
    // is read once, before the paragraph that holds it, and the paragraph keeps its text.
    const std::string box =
        "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wps:txbx><w:txbxContent>" + p(r("в рамке")) +
        "</w:txbxContent></wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox><w:txbxContent>" +
        p(r("в рамке")) + "</w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
    // Reading the fallback as well would list «в рамке» twice, and sharing one text buffer between
    // the levels would put it between «до» and «после».
    EXPECT_EQ(docx_outline(p(r("до ") + box + r("после"))),
              (std::vector<std::string>{"paragraph: в рамке", "paragraph: до после"}));

    // A table inside a cell: its rows are blocks of their own, and the outer row keeps the
    // cells and the cell text collected before it.
    const std::string inner = "<w:tbl><w:tr>" + cell(p(r("внутри"))) + "</w:tr></w:tbl>";
    // The inner row closes before the outer one does, so its block comes first; the outer cell
    // then goes on with «конец» after the «начало» it had already collected.
    EXPECT_EQ(docx_outline("<w:tbl><w:tr>" + cell(p(r("первая"))) + cell(p(r("начало")) + inner + p(r("конец"))) +
                           "</w:tr></w:tbl>"),
              (std::vector<std::string>{"tableRow: внутри", "tableRow: первая начало конец"}));
}

TEST(DocxReader, Errors) {
    const std::string valid = make_docx(p(r("x")));
    std::string damaged = make_zip(
        {{"word/document.xml", "<w:document><w:body><w:p><w:r><w:t>crc</w:t></w:r></w:p></w:body></w:document>",
          true}});
    // The search relies on the member lying uncompressed in the archive. Changing one letter keeps
    // the XML well formed, so only the checksum can give the damage away.
    damaged[damaged.find("crc")] = 'C';
    // Part names are matched with case, so Word/Document.xml counts as absent. Only known entities
    // and valid character references are accepted: entities declared in a DOCTYPE are not
    // expanded, and &#0; is refused because XML allows no such character. In the bytes CF F0 E8,
    // CF needs a continuation byte that F0 is not, so the text is not UTF-8.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no zip at all", "docx: это не ZIP-архив"},
        {make_zip({{"xl/workbook.xml", "<workbook/>"}}), "docx: нет word/document.xml"},
        {make_zip({{"Word/Document.xml", "<w:document/>"}}), "docx: нет word/document.xml"},
        {damaged, "docx: контрольная сумма не совпала"},
        {make_docx(p("<w:r><w:t>x</w:r></w:t>")), "XML word/document.xml, байт "},
        {make_docx(p(r("&nbsp;"))), "XML word/document.xml: неизвестная ссылка «&nbsp;»"},
        {make_docx(p(r("a & b"))), "XML word/document.xml: неизвестная ссылка «& b»"},
        {make_docx(p(r("&#0;"))), "XML word/document.xml: неизвестная ссылка «&#0;»"},
        {make_docx(p(r("\xCF\xF0\xE8"))), "XML word/document.xml: текст не в UTF-8"},
        {make_zip({{"word/document.xml",
                    "<!DOCTYPE d [<!ENTITY e \"внутри\">]><w:document><w:body><w:p><w:r><w:t>&e;</w:t></w:r></w:p>"
                    "</w:body></w:document>"}}),
         "XML word/document.xml: неизвестная ссылка «&e;»"},
    };
    // Shows that the builder gives a readable archive, so the failures below come from their own
    // defects.
    ASSERT_TRUE(read_docx_text("d.docx", valid, false, false));
    for (const auto& [bytes, cause] : cases) {
        auto document = read_docx_text("d.docx", bytes, false, false);
        ASSERT_FALSE(document) << cause;
        // Only the start is compared, because the message for malformed XML goes on with a byte
        // position.
        EXPECT_TRUE(document.error().cause.starts_with(cause)) << document.error().cause;
    }
    EXPECT_EQ(source_error_to_string({SourceErrorKind::MissingPart, "docx: нет word/document.xml"}),
              "источник не прочитан: docx: нет word/document.xml");
}

TEST(DocxReader, MemberThatDeclaresOrInflatesPastTheLimitIsRefused) {
    // 129 MiB of spaces deflate to a few hundred kilobytes; the archive declares their true size
    // once and a small one once, so both the declared and the inflated size are caught.
    const testing::DeflatedRun spaces = testing::deflate_run(' ', std::size_t{129} << 20);
    // 129 MiB is one over the limit. The first round can be refused from the declared size alone;
    // in the second the header says 1000 bytes, so the excess shows only while inflating.
    for (const std::uint32_t declared : {std::uint32_t{129} << 20, std::uint32_t{1000}}) {
        const std::string bytes = testing::make_deflated_zip("word/document.xml", spaces, declared);
        // Keeps the archive itself under 1 MiB, so the refusal cannot come from the size of the
        // input.
        ASSERT_LT(bytes.size(), std::size_t{1} << 20);
        auto document = read_docx_text("d.docx", bytes, false, false);
        ASSERT_FALSE(document) << declared;
        EXPECT_EQ(document.error().cause, "docx: часть word/document.xml больше 128 МиБ") << declared;
    }
}

}  // namespace
}  // namespace velkora::compare
