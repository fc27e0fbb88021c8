// Classification at opening, from what is cheap to read. Each distinct page content is walked
// once for its marks (pdf::PageMarksReader): its picture boxes, whether it has words and whether
// one is visible, which decide every verdict but one: whether a page with a large picture and
// visible words is a scan under a few words, which weighs where those words lie. Only such pages
// are interpreted in full (page_word_boxes), each distinct content once. The answers are those
// of classify_pages_by_words.

#include <algorithm>
#include <optional>

#include "documents/page_readings.hpp"
#include "documents/page_reads.hpp"
#include "documents/page_verdicts.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_marks.hpp"

namespace velkora {
namespace {

using MarksOrError = std::expected<pdf::PageMarks, pdf::PdfError>;

std::vector<pdf::PdfRect> picture_boxes(const pdf::PageMarks& marks) {
    std::vector<pdf::PdfRect> boxes;
    boxes.reserve(marks.image_bounds.size());
    for (const pdf::Box& box : marks.image_bounds) boxes.push_back({box.x0, box.y0, box.x1, box.y1});
    return boxes;
}

// The verdict on a page from its marks, or none when it needs the page's word boxes.
std::optional<PageVerdict> judge_marks(const pdf::PageEntry& page, const MarksOrError& marks) {
    PageVerdict verdict;
    if (!marks) return verdict;
    verdict.readable = true;
    verdict.has_words = marks->has_words;
    verdict.has_visible_word = marks->has_visible_word;
    // The scan-layer test weighs visible words only: without any, it is the test of a page
    // without words.
    const PageTextFacts pictures_alone{{}, picture_boxes(*marks)};
    verdict.picture_without_text = !verdict.has_words && !large_pictures(page, pictures_alone.pictures).empty();
    verdict.scan_layer = is_scan_layer_page(page, pictures_alone);
    if (verdict.scan_layer && verdict.has_visible_word) return std::nullopt;
    return verdict;
}

std::vector<std::uint64_t> first_of_each_content(const std::vector<std::uint64_t>& first) {
    std::vector<std::uint64_t> distinct;
    for (std::uint64_t i = 0; i < first.size(); ++i)
        if (first[i] == i) distinct.push_back(i);
    return distinct;
}

// The verdict on every page from the marks of its content, each distinct content read once;
// the pages whose verdict needs their words are left unjudged and listed in `need_words`.
std::vector<PageVerdict> judge_by_marks(const pdf::PdfDocument& document, const std::vector<std::uint64_t>& first,
                                        std::vector<std::uint64_t>& need_words) {
    const std::vector<std::uint64_t> distinct = first_of_each_content(first);
    const pdf::PageMarksReader reader(document);
    std::vector<std::optional<MarksOrError>> marks(first.size());
    read_pages(distinct.size(), [&](std::size_t k) { marks[distinct[k]] = reader.read(distinct[k]); });
    std::vector<PageVerdict> verdicts(first.size());
    for (std::uint64_t i = 0; i < first.size(); ++i) {
        if (const auto verdict = judge_marks(document.pages[i], *marks[first[i]])) verdicts[i] = *verdict;
        else need_words.push_back(i);
    }
    return verdicts;
}

// The verdicts on the pages of `need_words` from their word boxes, each distinct content read
// once.
void judge_by_words(const pdf::PdfDocument& document, const std::vector<std::uint64_t>& first,
                    const std::vector<std::uint64_t>& need_words, std::vector<PageVerdict>& verdicts) {
    std::vector<std::uint64_t> to_read;  // the first page of each content whose words are needed
    for (const std::uint64_t page : need_words) to_read.push_back(first[page]);
    std::sort(to_read.begin(), to_read.end());
    to_read.erase(std::unique(to_read.begin(), to_read.end()), to_read.end());
    std::vector<std::optional<std::expected<PageTextFacts, pdf::PdfError>>> facts(first.size());
    read_pages(to_read.size(), [&](std::size_t k) { facts[to_read[k]] = read_page_facts(document, to_read[k]); });
    for (const std::uint64_t page : need_words) verdicts[page] = judge_page(document.pages[page], *facts[first[page]]);
}

}  // namespace

PageClassification classify_pages(const pdf::PdfDocument& document) {
    const std::vector<std::uint64_t> first = first_pages_with_same_content(document);
    std::vector<std::uint64_t> need_words;
    std::vector<PageVerdict> verdicts = judge_by_marks(document, first, need_words);
    if (!need_words.empty()) judge_by_words(document, first, need_words, verdicts);
    return classify_verdicts(verdicts);
}

}  // namespace velkora
