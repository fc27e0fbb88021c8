// Classification at opening, from what is cheap to read. Each distinct page content is walked
// once for its marks (pdf::PageMarksReader): its picture boxes, whether it has words and whether
// one is visible, which decide every verdict but one: whether a page with a large picture and
// visible words is a scan under a few words, which weighs where those words lie. Only such pages
// are interpreted in full (page_word_boxes), each distinct content once. The answers are those
// of classify_pages_by_words.
//
// Pages that draw the same content streams under resources of their own are read once when the
// resources the first one looked up are the same in theirs, and a stream that several pages draw
// is decoded once and kept for them. Everything decoded for the readings at one time stays within
// kClassificationContentBudget (pdf::DecodeBudget): a file whose pages hold a large stream each
// is read a few pages at a time instead of all at once.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "velkora-pdf/content.hpp"
#include "velkora-pdf/decode_budget.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_marks.hpp"

#include "documents/page_readings.hpp"
#include "documents/page_reads.hpp"
#include "documents/page_verdicts.hpp"

namespace velkora {
namespace {

using MarksOrError = std::expected<pdf::PageMarks, pdf::PdfError>;

// The most bytes of operations a full interpretation may make of a page at classification
// (about what one operation with its operands takes): a page of more is refused as too complex.
constexpr std::size_t kOperationBytes = 160;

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

// Marks the pages that carry a text layer of this program's, each distinct content looked at once.
void mark_own_text_layers(const pdf::PdfDocument& document, const std::vector<std::uint64_t>& first,
                          std::vector<PageVerdict>& verdicts) {
    std::vector<char> own(first.size(), 0);
    read_pages(first.size(), [&](std::size_t i) {
        if (first[i] == i) own[i] = has_own_text_layer(document, i) ? 1 : 0;
    });
    for (std::uint64_t i = 0; i < first.size(); ++i) verdicts[i].own_text_layer = own[first[i]] != 0;
}

std::vector<std::uint64_t> first_of_each_content(const std::vector<std::uint64_t>& first) {
    std::vector<std::uint64_t> distinct;
    for (std::uint64_t i = 0; i < first.size(); ++i)
        if (first[i] == i) distinct.push_back(i);
    return distinct;
}

// Reads `count` pages side by side, each reading under a hold of `budget`.
template <typename Read>
void read_within(pdf::DecodeBudget& budget, std::size_t count, Read read) {
    read_pages(count, [&](std::size_t k) {
        const pdf::DecodeHold hold(budget);
        read(k);
    });
}

// The distinct contents by their content streams: for each, the first of them (the one read)
// and the others, which may read as it does. Pages whose streams cannot be listed stand alone.
struct StreamGroups {
    std::vector<std::uint64_t> leaders;                              // pages, in page order
    std::vector<std::pair<std::uint64_t, std::uint64_t>> followers;  // page, its leader
    std::vector<pdf::ObjectId> shared_streams;                       // drawn by more than one page
};

StreamGroups group_by_streams(const pdf::PdfDocument& document, const std::vector<std::uint64_t>& distinct) {
    StreamGroups groups;
    std::map<std::vector<pdf::ObjectId>, std::uint64_t> leader_of;
    std::unordered_map<pdf::ObjectId, std::size_t> uses;
    for (const std::uint64_t page : distinct) {
        auto ids = pdf::page_content_ids(document, page);
        if (!ids) {
            groups.leaders.push_back(page);
            continue;
        }
        for (const pdf::ObjectId id : *ids)
            if (++uses[id] == 2) groups.shared_streams.push_back(id);
        const auto [at, added] = leader_of.try_emplace(std::move(*ids), page);
        if (added) groups.leaders.push_back(page);
        else groups.followers.emplace_back(page, at->second);
    }
    return groups;
}

// The marks of every distinct content: the leaders of the stream groups read side by side, then
// the followers that do not read as their leader.
std::vector<std::optional<MarksOrError>> read_marks(const pdf::PdfDocument& document,
                                                    const std::vector<std::uint64_t>& distinct,
                                                    pdf::DecodeBudget& budget) {
    const StreamGroups groups = group_by_streams(document, distinct);
    pdf::PageMarksReader reader(document);
    reader.share_content_streams(groups.shared_streams, kSharedContentKeptBytes);
    std::vector<std::optional<MarksOrError>> marks(document.pages.size());
    std::unordered_map<std::uint64_t, pdf::PageMarksReading> readings;
    for (const std::uint64_t page : groups.leaders) readings.emplace(page, pdf::PageMarksReading{});
    read_within(budget, groups.leaders.size(),
                [&](std::size_t k) { readings.at(groups.leaders[k]) = reader.read_with_lookups(groups.leaders[k]); });
    std::vector<std::uint64_t> alone;
    for (const auto& [page, leader] : groups.followers) {
        const pdf::PageMarksReading& first = readings.at(leader);
        if (reader.reads_alike(page, first)) {
            marks[page] = first.marks;
            reader.share_reading(page, first);
        } else {
            alone.push_back(page);
        }
    }
    for (auto& [page, reading] : readings) marks[page] = std::move(reading.marks);
    read_within(budget, alone.size(), [&](std::size_t k) { marks[alone[k]] = reader.read(alone[k]); });
    return marks;
}

// The verdict on every page from the marks of its content; the pages whose verdict needs their
// words are left unjudged and listed in `need_words`.
std::vector<PageVerdict> judge_by_marks(const pdf::PdfDocument& document, const std::vector<std::uint64_t>& first,
                                        const std::vector<std::optional<MarksOrError>>& marks,
                                        std::vector<std::uint64_t>& need_words) {
    std::vector<PageVerdict> verdicts(first.size());
    for (std::uint64_t i = 0; i < first.size(); ++i) {
        if (const auto verdict = judge_marks(document.pages[i], *marks[first[i]])) verdicts[i] = *verdict;
        else need_words.push_back(i);
    }
    return verdicts;
}

// The words and pictures of a page for its verdict. A page whose interpretation would hold more
// operations than the budget allows is refused as too complex, as the interpreter refuses one of
// too much work.
std::expected<PageTextFacts, pdf::PdfError> budgeted_page_facts(const pdf::PdfDocument& document, std::uint64_t page,
                                                                const pdf::PageMarks& marks,
                                                                const pdf::DecodeBudget& budget) {
    if (marks.operations > budget.limit() / kOperationBytes) return std::unexpected(pdf::content_too_complex());
    return read_page_facts(document, page);
}

// The verdicts on the pages of `need_words` from their word boxes, each distinct content read
// once.
void judge_by_words(const pdf::PdfDocument& document, const std::vector<std::uint64_t>& first,
                    const std::vector<std::uint64_t>& need_words, const std::vector<std::optional<MarksOrError>>& marks,
                    pdf::DecodeBudget& budget, std::vector<PageVerdict>& verdicts,
                    std::vector<std::optional<std::expected<PageTextFacts, pdf::PdfError>>>& facts) {
    std::vector<std::uint64_t> to_read;  // the first page of each content whose words are needed
    for (const std::uint64_t page : need_words) to_read.push_back(first[page]);
    std::sort(to_read.begin(), to_read.end());
    to_read.erase(std::unique(to_read.begin(), to_read.end()), to_read.end());
    read_within(budget, to_read.size(), [&](std::size_t k) {
        facts[to_read[k]] = budgeted_page_facts(document, to_read[k], **marks[to_read[k]], budget);
    });
    for (const std::uint64_t page : need_words) verdicts[page] = judge_page(document.pages[page], *facts[first[page]]);
}

// "1–3, 7": the 1-based numbers of ascending 0-based pages, runs of consecutive ones as ranges.
std::string page_ranges(const std::vector<std::uint64_t>& pages) {
    std::string text;
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t last = i;
        while (last + 1 < pages.size() && pages[last + 1] == pages[last] + 1) ++last;
        if (!text.empty()) text += ", ";
        text += last == i ? fmt::format("{}", pages[i] + 1) : fmt::format("{}–{}", pages[i] + 1, pages[last] + 1);
        i = last + 1;
    }
    return text;
}

// The pages that could not be read, by reason in the order the reasons first occur:
// "не прочитана страница {n}: {reason}", or "не прочитаны страницы {ranges}: {reason}", joined
// by "; "; empty when every page read.
std::string unreadable_pages(const std::vector<std::uint64_t>& first,
                             const std::vector<std::optional<MarksOrError>>& marks,
                             const std::vector<std::optional<std::expected<PageTextFacts, pdf::PdfError>>>& facts) {
    std::vector<std::pair<std::string, std::vector<std::uint64_t>>> by_reason;
    for (std::uint64_t i = 0; i < first.size(); ++i) {
        const std::uint64_t read = first[i];
        const pdf::PdfError* error = nullptr;
        if (!*marks[read]) error = &marks[read]->error();
        else if (facts[read] && !*facts[read]) error = &facts[read]->error();
        if (error == nullptr) continue;
        std::string reason = pdf::pdf_error_to_string(*error);
        const auto same = std::ranges::find(by_reason, reason, [](const auto& group) { return group.first; });
        if (same != by_reason.end()) same->second.push_back(i);
        else by_reason.emplace_back(std::move(reason), std::vector<std::uint64_t>{i});
    }
    std::string text;
    for (const auto& [reason, pages] : by_reason) {
        if (!text.empty()) text += "; ";
        text += pages.size() == 1 ? fmt::format("не прочитана страница {}: {}", pages.front() + 1, reason)
                                  : fmt::format("не прочитаны страницы {}: {}", page_ranges(pages), reason);
    }
    return text;
}

}  // namespace

PageClassification classify_pages(const pdf::PdfDocument& document) {
    pdf::DecodeBudget budget(kClassificationContentBudget, kClassificationWorkBudget);
    const std::vector<std::uint64_t> first = first_pages_with_same_content(document);
    const std::vector<std::optional<MarksOrError>> marks = read_marks(document, first_of_each_content(first), budget);
    std::vector<std::uint64_t> need_words;
    std::vector<PageVerdict> verdicts = judge_by_marks(document, first, marks, need_words);
    std::vector<std::optional<std::expected<PageTextFacts, pdf::PdfError>>> facts(first.size());
    if (!need_words.empty()) judge_by_words(document, first, need_words, marks, budget, verdicts, facts);
    mark_own_text_layers(document, first, verdicts);
    PageClassification classification = classify_verdicts(verdicts);
    classification.unreadable = unreadable_pages(first, marks, facts);
    return classification;
}

}  // namespace velkora
