// The layout of the PDF report over a recording stand-in of the PDF component: highlights and
// their colours, the report lines, wrapping, page breaks, the order of the runs.

#include "velkora-work/compare/report_pdf.hpp"

#include <gtest/gtest.h>

#include "velkora-compare/text.hpp"

using namespace velkora;
using compare::ChangeKind;
using compare::CompareChange;

namespace {

// Pages of B are turned into PDF space by moving x by 1000 per page; text is 0.5 points wide
// per character and point of size.
struct RecordingPdf final : ReportPdf {
    // Also the index of the next page, since pages count from 0: with pages at 1, the first page
    // added is page 1.
    std::uint64_t pages = 0;
    std::vector<std::pair<std::uint64_t, std::vector<ReportHighlight>>> highlights;
    struct Drawn {
        std::uint64_t page;
        std::string face;
        std::vector<ReportRun> runs;
    };
    std::vector<Drawn> drawn;
    std::vector<std::uint64_t> added;

    std::uint64_t page_count() const override { return pages; }
    // The shift makes a rectangle show which page it was converted for: an x of 30 stays 30 on
    // page 0 and becomes 1030 on page 1.
    ReportRect page_box_to_pdf_rect(std::uint64_t page, const compare::CompareBox& box) const override {
        const double shift = 1000.0 * static_cast<double>(page);
        return {box.x0 + shift, box.y0, box.x1 + shift, box.y1};
    }
    std::expected<void, AppError> draw_highlight_rects(std::uint64_t page, std::span<const ReportHighlight> rects,
                                                       double opacity) override {
        EXPECT_EQ(opacity, 0.35);
        // The span is only borrowed for the call, so the rectangles are copied. Each call becomes
        // one entry, which lets a test check that a page's highlights arrive together.
        highlights.emplace_back(page, std::vector<ReportHighlight>(rects.begin(), rects.end()));
        return {};
    }
    std::expected<std::uint64_t, AppError> add_page(double width, double height) override {
        EXPECT_EQ(width, 595.276);
        EXPECT_EQ(height, 841.89);
        // Notes the index the new page is about to get, before the return below raises the count.
        added.push_back(pages);
        return pages++;
    }
    // A character takes 0.05 of the size, so 1200 characters at size 10 are 600 points. Counting
    // code points and not bytes gives Cyrillic letters, two bytes each in UTF-8, the same width as
    // Latin ones.
    double text_width(const FontFace&, std::string_view text, double size) const override {
        return 0.05 * size * static_cast<double>(compare::code_point_count(text));
    }
    std::expected<void, AppError> draw_text_runs(std::uint64_t page, const FontFace& face,
                                                 std::span<const ReportRun> runs) override {
        drawn.push_back({page, face.key, std::vector<ReportRun>(runs.begin(), runs.end())});
        return {};
    }
    std::expected<std::string, AppError> write_incremental_update() override { return std::string("pdf"); }

    // Flattens the runs in the order they were drawn, not from top to bottom: the bold title
    // stands at the top of the page but comes last in the list.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Drawn& d : drawn)
            for (const ReportRun& run : d.runs) out.push_back(run.text);
        return out;
    }
};

FontFace face(std::string key, std::string family, bool bold, bool italic = false) {
    FontFace f;
    f.key = std::move(key);
    f.family = std::move(family);
    f.bold = bold;
    f.italic = italic;
    return f;
}

const FontFace kRegular = face("regular", "Serif", false), kBold = face("bold", "Serif", true);
// Holds addresses, so both faces must outlive it; all three are constants that live to the end of
// the program.
const ReportFaces kFaces{&kRegular, &kBold};

// A span on a single line: first and last are the same position, at y 500. The default page 0 is
// what the report prints as page 1.
compare::ChangeSpan span(std::string text, std::uint64_t line, std::vector<compare::WordRef> refs = {},
                         std::optional<std::uint64_t> page = 0) {
    compare::ChangeSpan s;
    s.text = std::move(text);
    s.first = s.last = {page, 500.0, line};
    s.refs = std::move(refs);
    return s;
}

// The larger x is listed first, while the expected highlights have the smaller one first: ref(0,
// 10) holds 30, 100, 10, 110 and ends up as 10, 100, 30, 110.
compare::WordRef ref(std::uint64_t page, double x0) { return {page, 1, {x0 + 20, 100, x0, 110}}; }

// In the tests an insertion has only side B, a deletion only side A, and a move comes as two
// changes with one side each. The id is left for the test to set.
CompareChange change(ChangeKind kind, std::optional<compare::ChangeSpan> a, std::optional<compare::ChangeSpan> b,
                     bool doubt = false) {
    CompareChange c;
    c.kind = kind;
    c.a = std::move(a);
    c.b = std::move(b);
    c.ocr_doubt = doubt;
    return c;
}

}  // namespace

TEST(CompareReportPdf, IdenticalPairOnABlankPage) {
    RecordingPdf pdf;
    pdf.pages = 1;  // the blank A4 page of a text-like B
    compare::CompareResult result;
    // The identical flag keeps its default here; the tests with changes set it to false.
    result.summary.tokens_a = result.summary.tokens_b = result.summary.matched = 7;
    // An expected equals a plain value only when it holds one, so this checks success and the
    // returned bytes together.
    ASSERT_EQ(write_compare_report_pdf(kFaces, pdf, false, result, "a.txt", "b.txt"), std::string("pdf"));
    EXPECT_TRUE(pdf.highlights.empty());
    EXPECT_EQ(pdf.added, std::vector<std::uint64_t>{1});
    EXPECT_EQ(pdf.texts(), (std::vector<std::string>{
                               "Было: a.txt", "Стало: b.txt", "Сходство 100 %: совпало 7 слов из 7 и 7",
                               "Изменений 0: вставок 0, удалений 0, замен 0, перемещений 0, мелких 0, сомнительных 0",
                               "Сторона «стало» не страничная: подсветки на страницах нет, изменения перечислены ниже.",
                               "Различий нет.", "Сравнение документов"}));
    // Regular runs first, then the bold title; baselines one size below each line's top.
    ASSERT_EQ(pdf.drawn.size(), 2U);
    EXPECT_EQ(pdf.drawn[0].face, "regular");
    EXPECT_EQ(pdf.drawn[1].face, "bold");
    const ReportRun& title = pdf.drawn[1].runs[0];
    EXPECT_EQ(title.size, 16.0);
    // 785.89 is the page height 841.89 less a top margin of 56. The title line is 22.4 high, 1.4
    // times its size of 16, and the body lines are 14 high, 1.4 times 10.
    EXPECT_DOUBLE_EQ(title.y, 785.89 - 16);
    EXPECT_EQ(title.x, 56.0);
    EXPECT_DOUBLE_EQ(pdf.drawn[0].runs[0].y, 785.89 - 22.4 - 10);
    EXPECT_EQ(pdf.drawn[0].runs[0].color, (ReportColor{0.11, 0.11, 0.12}));
    // "Различий нет." comes after the empty line: six lines below the second.
    EXPECT_DOUBLE_EQ(pdf.drawn[0].runs[5].y, 785.89 - 22.4 - 6 * 14 - 10);
}

TEST(CompareReportPdf, HighlightsByKindOnTheirPages) {
    RecordingPdf pdf;
    pdf.pages = 2;
    compare::CompareResult result;
    // The doubtful replacement is expected in grey and the plain one in amber, so doubt overrides
    // the colour of the kind. The half of the move that has only side A gets no mark, as it has no
    // place in B.
    result.changes = {
        change(ChangeKind::Insert, std::nullopt, span("новое", 3, {ref(0, 10), ref(5, 10)})),  // page 5 is beyond B
        change(ChangeKind::Replace, span("cтроке", 4), span("строке", 4, {ref(1, 30)}), true),
        change(ChangeKind::Replace, span("десяти", 5), span("пятнадцати", 5, {ref(1, 50)})),
        change(ChangeKind::Move, span("раз два", 6), std::nullopt),
        change(ChangeKind::Move, std::nullopt, span("раз два", 9, {ref(0, 70)})),
        change(ChangeKind::Delete, span("старое", 7), std::nullopt),
        change(ChangeKind::Delete, span("в конце", 99), std::nullopt),
    };
    for (std::size_t i = 0; i < result.changes.size(); ++i) result.changes[i].id = i;
    // Each pair is a position in A and its counterpart in B, given as page, y and line. A deletion
    // has no words in B, so these pairs are what gives it a place there.
    result.anchors = {{{0, 700, 2}, {0, 720, 2}}, {{1, 650, 8}, {1, 640, 8}}, {{1, 600, 20}, {3, 600, 20}}};
    result.summary.identical = false;
    ASSERT_TRUE(write_compare_report_pdf(kFaces, pdf, true, result, "v1.pdf", "v2.pdf"));
    const ReportColor green{0.1, 0.5, 0.29}, grey{0.55, 0.55, 0.58}, amber{0.84, 0.55, 0.0}, blue{0.15, 0.39, 0.92},
        red{0.78, 0.16, 0.16};
    ASSERT_EQ(pdf.highlights.size(), 2U);
    EXPECT_EQ(pdf.highlights[0].first, 0U);
    EXPECT_EQ(pdf.highlights[0].second,
              (std::vector<ReportHighlight>{{{10, 100, 30, 110}, green}, {{70, 100, 90, 110}, blue}}));
    // Within a page the marks follow the order of the changes. The deletion's mark is a square of
    // 10 by 10 points: x from 4 to 14, shifted by 1000 for page 1, and y from 640 down to 630.
    EXPECT_EQ(pdf.highlights[1].first, 1U);
    // The deletion at A line 7 is marked at the anchor of A line 8 (B page 1, y 640); the one at
    // line 99, past every anchor, at the last anchor, whose B page 3 is beyond B: no mark.
    EXPECT_EQ(pdf.highlights[1].second,
              (std::vector<ReportHighlight>{
                  {{1030, 100, 1050, 110}, grey}, {{1050, 100, 1070, 110}, amber}, {{1004, 630, 1014, 640}, red}}));
    const std::vector<std::string> texts = pdf.texts();
    // The change at index 1 is numbered 2 and its page 0 is printed as 1: the text counts both
    // from 1.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "2. возможно ошибка распознавания (стр. 1)"), texts.end());
    // The report goes after B's own pages 0 and 1, so the page added is page 2.
    EXPECT_EQ(pdf.added, std::vector<std::uint64_t>{2});
}

TEST(CompareReportPdf, LongListsWrapAndContinueOnNewPages) {
    RecordingPdf pdf;
    compare::CompareResult result;
    result.summary.identical = false;
    const std::string long_word(1200, 'x');  // 600 points at size 10: wider than the text width
    for (int i = 0; i < 60; ++i) {
        CompareChange c = change(ChangeKind::Insert, std::nullopt, span(i == 0 ? long_word + " хвост" : "слово", 1));
        c.id = static_cast<std::size_t>(i);
        result.changes.push_back(std::move(c));
    }
    ASSERT_TRUE(write_compare_report_pdf(kFaces, pdf, false, result, "a", "b"));
    EXPECT_GE(pdf.added.size(), 3U);
    const std::vector<std::string> texts = pdf.texts();
    // A word wider than the line is not cut: the label before it, the word itself and the tail
    // after it each become a run of their own.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Стало:"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), long_word), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "хвост"), texts.end());
    for (const auto& drawn : pdf.drawn)
        for (const ReportRun& run : drawn.runs) {
            EXPECT_EQ(run.x, 56.0);
            // A baseline lies one size below the top of its line, so y plus size gives that top
            // back. No line may start lower than 56 points above the bottom edge.
            EXPECT_GE(run.y + run.size, 70.0 - 14.0) << run.text;
        }
    // Each page's runs are drawn before the next page is added, regular before bold.
    for (std::size_t i = 1; i < pdf.drawn.size(); ++i) EXPECT_GE(pdf.drawn[i].page, pdf.drawn[i - 1].page);
}

TEST(CompareReportPdf, FacesOfTheFontSet) {
    EXPECT_EQ(choose_report_faces(FontSet{}).error(), "В наборе нет начертаний");
    FontSet fonts;
    // The expected family is not first, and its bold italic face stands before the plain bold one,
    // so taking simply the first face or the first bold face would fail the checks below.
    fonts.faces = {
        face("liberationsans", "Liberation Sans", false), face("ptastraserif-bolditalic", "PT Astra Serif", true, true),
        face("ptastraserif-bold", "PT Astra Serif", true), face("ptastraserif-regular", "PT Astra Serif", false)};
    const auto chosen = choose_report_faces(fonts);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->regular->key, "ptastraserif-regular");
    EXPECT_EQ(chosen->bold->key, "ptastraserif-bold");
    // Leaves a single regular face, which then has to serve as the bold one too. The set is asked
    // again, since chosen holds pointers obtained before the cut.
    fonts.faces.resize(1);
    EXPECT_EQ(choose_report_faces(fonts)->bold->key, "liberationsans");
}
