// export_markdown through velkora-cmd on real documents: a LibreOffice report keeps its
// headings, paragraphs and table, and no line that pdftotext -layout reads is lost.

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "velkora-documents/search/search_key.hpp"

#include "cmd_session.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// The folder comes from a macro set by the build, so the test does not depend on the directory it
// is started in.
const fs::path kMarkdownFixtures = VELKORA_PDFMD_FIXTURES;

// Folds compatibility forms, so that the single character "ﬁ" and the letters "fi" compare equal.
// If ICU reports an error the text is returned as it came. The normalizer belongs to ICU and must
// not be deleted.
std::string nfkc(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
    icu::UnicodeString normal = normalizer->normalize(icu::UnicodeString::fromUTF8(text), status);
    std::string out;
    normal.toUTF8String(out);
    return U_SUCCESS(status) ? out : text;
}

// Both sides of the comparison in lost_pieces go through this one function, so differences in
// character forms do not count as lost text.
std::string key(const std::string& text) { return alnum_key(nfkc(text)); }

// Counts the bytes that do not continue a UTF-8 sequence: "ж" is the two bytes D0 B6, of which
// only D0 counts, so the result is 1.
std::size_t code_points(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Exports `pdf` through velkora-cmd and answers the Markdown written.
std::string export_through_cmd(const fs::path& pdf, const TempDir& dir) {
    const fs::path target = dir / "out.md";
    std::error_code ignored;
    // One folder serves several documents in turn. Without this a failed export would be judged by
    // the Markdown of the document before.
    fs::remove(target, ignored);
    const Json open = {{"cmd", "open_document"}, {"args", {{"path", pdf.string()}}}};
    const Json exported = {{"cmd", "export_markdown"}, {"args", {{"path", target.string()}}}};
    // Both commands go into one run in this order, because the export works on the document that
    // the first one opened.
    const CmdRun run = run_cmd(dir, {open, exported});
    EXPECT_EQ(run.exit_code, 0) << run.log;
    const std::vector<std::string>& answers = run.lines;
    EXPECT_FALSE(answers.empty());
    if (!answers.empty()) {
        EXPECT_EQ(Json::parse(answers.back()), (Json{{"ok", target.string()}})) << run.log;
    }
    // A missing file becomes an empty string, which the caller treats as a failed export.
    return fs::exists(target) ? read_text(target) : std::string();
}

// The Markdown of each page, by the page markers.
std::map<std::size_t, std::string> page_sections(const std::string& markdown) {
    std::map<std::size_t, std::string> sections;
    const std::string marker = "<!-- Page ";
    for (std::size_t at = markdown.find(marker); at != std::string::npos;) {
        // stoul stops at the first character that is not a digit, so "12 -->" gives 12.
        const std::size_t page = std::stoul(markdown.substr(at + marker.size()));
        const std::size_t next = markdown.find(marker, at + 1);
        // A section runs from its marker up to the next one or the end. Appending keeps all the
        // text if the same page is marked twice, and text before the first marker belongs to no
        // page.
        sections[page] += markdown.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next;
    }
    return sections;
}

// The pieces of pdftotext -layout lines (split at 3 or more blanks) with 3 or more letters and
// digits that are missing from their page's section.
std::vector<std::string> lost_pieces(const fs::path& pdf, const std::string& markdown, const TempDir& dir) {
    const fs::path text = dir / "layout.txt";
    EXPECT_EQ(run_tool("pdftotext -layout " + quoted(pdf) + " " + quoted(text)).exit_code, 0);
    const std::map<std::size_t, std::string> sections = page_sections(markdown);
    std::vector<std::string> lost;
    std::string layout = read_text(text);
    std::size_t page = 1;
    for (std::size_t start = 0; start < layout.size(); ++page) {
        // pdftotext ends each page with a form feed. If none follows, find gives npos and min
        // turns it into the end of the text.
        const std::size_t end = std::min(layout.find('\f', start), layout.size());
        const auto section = sections.find(page);
        // A page without a section gets an empty key, so each of its long enough pieces is
        // reported as lost.
        const std::string section_key = section == sections.end() ? "" : key(section->second);
        for (const std::string& line : lines_of(layout.substr(start, end - start))) {
            for (std::size_t at = 0; at < line.size();) {
                // Wide gaps separate columns, whose parts need not be neighbours in the Markdown:
                // "Имя   Сумма" is looked up as "Имя" and "Сумма". An indented line first yields
                // an empty piece, which the length check below drops.
                const std::size_t gap = line.find("   ", at);
                const std::string piece = line.substr(at, gap == std::string::npos ? std::string::npos : gap - at);
                const std::string piece_key = key(piece);
                // Counted in characters, not bytes, so a short Cyrillic piece is skipped like a
                // Latin one: "12" or "ж)" is too little to search for.
                if (code_points(piece_key) >= 3 && section_key.find(piece_key) == std::string::npos)
                    lost.push_back(fmt::format("стр. {}: {}", page, piece));
                at = gap == std::string::npos ? line.size() : line.find_first_not_of(' ', gap);
                // Blanks at the end of a line leave nothing to find, so the position moves to the
                // end and stops the loop.
                if (at == std::string::npos) at = line.size();
            }
        }
        start = end + 1;
    }
    return lost;
}

TEST(ExportMarkdownCmd, NoLineThatPdftotextReadsIsLost) {
    TempDir dir;
    // The last two come from documentation packages of the system, which must be installed for the
    // test to pass.
    const fs::path documents[] = {
        kMarkdownFixtures / "report.pdf",
        kMarkdownFixtures / "columns.pdf",
        kMarkdownFixtures / "rotated.pdf",
        fixture("text.pdf"),
        fixture("russian.pdf"),
        fixture("rotated.pdf"),
        "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
        "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
    };
    for (const fs::path& pdf : documents) {
        SCOPED_TRACE(pdf.string());
        const std::string markdown = export_through_cmd(pdf, dir);
        // Stops at the first document without output, since otherwise each piece of its text would
        // be listed as lost.
        ASSERT_FALSE(markdown.empty());
        const std::vector<std::string> lost = lost_pieces(pdf, markdown, dir);
        EXPECT_TRUE(lost.empty()) << lost.size() << " lost:\n" << fmt::format("{}", fmt::join(lost, "\n"));
    }
}

TEST(ExportMarkdownCmd, ReportKeepsItsHeadingsParagraphsAndCells) {
    TempDir dir;
    const Json facts = Json::parse(read_text(kMarkdownFixtures / "report.json"));
    const std::vector<std::string> lines = lines_of(export_through_cmd(kMarkdownFixtures / "report.pdf", dir));
    std::vector<std::string> headings, rows;
    for (const std::string& line : lines) {
        if (line.starts_with("#")) headings.push_back(line);
        if (line.starts_with("|")) rows.push_back(line);
    }
    EXPECT_EQ(headings, (std::vector<std::string>{"# Годовой отчёт", "## Показатели", "## Выводы"}));
    // A paragraph has to equal a whole line, so one that is broken over several lines or joined
    // with its neighbour fails.
    for (const auto& paragraph : facts["paragraphs"])
        EXPECT_NE(std::ranges::find(lines, paragraph.get<std::string>()), lines.end()) << paragraph;
    std::vector<std::string> expected_rows;
    // Rebuilds the table as Markdown from the expected cells. The separator goes in once, after
    // the first row, and is written for three columns.
    for (const auto& row : facts["cells"]) {
        std::string line = "|";
        for (const auto& cell : row) line += " " + cell.get<std::string>() + " |";
        expected_rows.push_back(line);
        if (expected_rows.size() == 1) expected_rows.push_back("| --- | --- | --- |");
    }
    // Compares all lines that start with a bar, in order, so an extra row or a second table fails
    // as well.
    EXPECT_EQ(rows, expected_rows);
}

}  // namespace
