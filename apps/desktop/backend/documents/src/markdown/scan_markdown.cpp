/*
 * Turns the recognised lines of scanned pages into Markdown. collect_scan_runs turns each finished
 * page to its reading direction, takes the skew out, drops doubtful lines and makes text runs with
 * estimated font sizes, along with the page's ruled lines. render_scan_pages passes these to the
 * pdfmd renderer and falls back on simple_line_layout when two or more runs are missing from the
 * result. Run coordinates have y growing upwards, and runs carry page numbers from 1 while
 * page_indexes counts from 0.
 */
#include "velkora-documents/markdown/scan_markdown.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <optional>

#include <unicode/uchar.h>

#include "velkora-pdf/page_geometry.hpp"
#include "velkora-pdf/text_layer.hpp"
#include "velkora-text/text.hpp"
#include "velkora-documents/search/search_key.hpp"

namespace velkora {

namespace {

// The floor for a run's width and height, and for the height a font size is estimated from, so
// that a flat box still gives a size above zero.
constexpr float kMinExtent = 0.5f;
constexpr float kNoLineMedian = 10.0f;
// -π/180 in f32.
constexpr float kMinusRadiansPerDegree = -0.0174532924f;

// The code points of well-formed UTF-8 (ill-formed bytes are passed over).
template <class F>
void for_each_code_point(std::string_view text, F&& f) {
    // The loop has no step of its own: next_scalar_value moves `at` forward.
    for (std::size_t at = 0; at < text.size();)
        if (const std::optional<char32_t> c = text::next_scalar_value(text, at)) f(*c);
}

bool contains_any(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

// Counts code points, not bytes: a Cyrillic word of five letters takes ten bytes and counts as 5.
std::size_t non_blank_count(std::string_view text) {
    std::size_t count = 0;
    for_each_code_point(text, [&](char32_t c) { count += !text::is_white_space(c); });
    return count;
}

bool is_ascii_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trim_end(std::string text) {
    while (!text.empty() && is_ascii_blank(text.back())) text.pop_back();
    return text;
}

std::string trim(const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size() && is_ascii_blank(text[begin])) ++begin;
    return trim_end(text.substr(begin));
}

// Sorted ascending in the total order of floats; the element at n / 2, or `none` without one.
float upper_median(std::vector<float> values, float none) {
    if (values.empty()) return none;
    // With a plain < a NaN would break the ordering std::sort requires; strong_order gives it a
    // fixed place.
    std::ranges::sort(values, [](float a, float b) { return std::strong_order(a, b) < 0; });
    // With an even count this is the upper of the two middle values, not their mean: 10, 11, 12,
    // 14 gives 12.
    return values[values.size() / 2];
}

struct PageFrame {
    float width = 0.0f, height = 0.0f;
    float sin = 0.0f, cos = 1.0f;
};

// The recognised line in the view frame with the skew removed, or none when it is not kept. Its
// box is where the page's text layer sets the line (pdf::text_layer_line_box): as tall as the
// upper median of its words' upright heights, however long and tilted the line, so that a line
// of a saved page reads back as it was recognised.
std::optional<ScanTextLine> kept_line(const pdf::PageEntry& entry, const PageFrame& frame,
                                      const std::vector<RecognizedWord>& words, const RecognizedLine& line) {
    if (line.role == LineRole::Seal) return std::nullopt;
    // A figure's text is kept only when recognised with high confidence; it then counts as body
    // text below.
    if (line.role == LineRole::Figure && line.confidence < 0.9f) return std::nullopt;
    ScanTextLine kept;
    pdf::TextLayerLine layer;
    for (const std::uint64_t index : line.word_indexes) {
        // Indexes past the end and empty words are passed over, so they add neither text nor
        // height to the line.
        if (index >= words.size() || words[index].text.empty()) continue;
        const RecognizedWord& word = words[index];
        if (!kept.text.empty()) kept.text += ' ';
        kept.text += word.text;
        layer.words.push_back({word.text, word.x0, word.y0, word.x1, word.y1, word.angle});
    }
    const auto set = pdf::text_layer_line_box(layer);
    if (!set) return std::nullopt;
    // `entry` carries the rotation chosen by reading_entry, and frame.width and frame.height come
    // from that same entry, so the box and the page centre agree.
    const pdf::PdfRect box = pdf::page_box_to_view(entry, set->box);
    const float w = frame.width, h = frame.height, s = frame.sin, c = frame.cos;
    const auto cx = static_cast<float>((box.x0 + box.x1) / 2), cy = static_cast<float>((box.y0 + box.y1) / 2);
    const auto hw = static_cast<float>((box.x1 - box.x0) / 2), hh = static_cast<float>((box.y1 - box.y0) / 2);
    // Rotated about the page centre in a frame whose y runs downwards.
    const float dx = cx - w / 2, dy = (h - cy) - h / 2;
    // Only the centre is turned; the box keeps its width and height. On a 600 x 800 page with a
    // skew of 1 degree, s is about -0.01745, and a centre at (500, 400) has dx 200 and dy 0, so it
    // moves to about (499.97, 403.49).
    const float x = w / 2 + c * dx - s * dy;
    const float y = h - (h / 2 + s * dx + c * dy);
    kept.x0 = x - hw, kept.y0 = y - hh, kept.x1 = x + hw, kept.y1 = y + hh;
    // Written as a negation so that a NaN extent is dropped as well as an empty one.
    if (!(kept.x1 > kept.x0) || line.confidence < 0.5f) return std::nullopt;
    // Between 0.5 and 0.8 confidence a line needs at least six non-blank characters: at 0.7 a
    // five-letter word is dropped, at 0.85 it stays.
    if (line.confidence < 0.8f && non_blank_count(kept.text) < 6) return std::nullopt;
    kept.kind = line.role == LineRole::Heading ? ScanTextLine::Heading
                : line.role == LineRole::Title ? ScanTextLine::Title
                                               : ScanTextLine::Body;
    return kept;
}

// Reduces a rectangle, its corners in either order, to a strip 0.5 thick along the middle of its
// longer side. (10, 100)-(210, 104) becomes x 10, y 101.75, width 200, height 0.5. A square is
// taken as vertical.
pdfmd::RuleRect rule_rect(const pdf::PdfRect& rect, std::uint32_t page) {
    const auto x0 = static_cast<float>(rect.x0), y0 = static_cast<float>(rect.y0);
    const auto x1 = static_cast<float>(rect.x1), y1 = static_cast<float>(rect.y1);
    if (std::abs(x1 - x0) > std::abs(y1 - y0))
        return {std::min(x0, x1), (y0 + y1) / 2 - 0.25f, std::abs(x1 - x0), 0.5f, page};
    return {(x0 + x1) / 2 - 0.25f, std::min(y0, y1), 0.5f, std::abs(y1 - y0), page};
}

float line_size(const ScanTextLine& line) {
    return estimate_font_size(line.text, std::max(line.y1 - line.y0, kMinExtent));
}

// The operands are swapped for y because it grows upwards: the higher run comes first, and equal
// heights go from left to right.
bool above_then_left(const pdfmd::TextRun& a, const pdfmd::TextRun& b) {
    if (const auto by_y = std::strong_order(b.y, a.y); by_y != 0) return by_y < 0;
    return std::strong_order(a.x, b.x) < 0;
}

// The page as its recognised text reads level: turned by the quarter turn nearest the upper median
// of its words' angles (user space) rather than by its /Rotate, which may stand the text on end.
pdf::PageEntry reading_entry(const pdf::PageEntry& page, const std::vector<RecognizedWord>& words) {
    std::vector<float> angles;
    for (const RecognizedWord& word : words)
        if (!word.text.empty()) angles.push_back(static_cast<float>(word.angle));
    // Without a word to judge by, the page keeps its own rotation.
    if (angles.empty()) return page;
    const auto quarters = static_cast<std::int64_t>(std::lround(upper_median(std::move(angles), 0.0f) / 90.0f));
    pdf::PageEntry reading = page;
    // The double modulo brings negative turns into 0 to 3: a median of 88 degrees gives 90, and
    // -92 gives -1 quarter, so 270.
    reading.rotate = static_cast<std::uint16_t>(((quarters % 4) + 4) % 4 * 90);
    return reading;
}

}  // namespace

// Counts the runs whose key is not found anywhere in the key of the whole Markdown. Keys under
// three code points are never counted. A match is not used up, so two runs with the same text both
// pass when it appears once.
std::size_t lost_run_count(const std::vector<pdfmd::TextRun>& runs, std::string_view markdown) {
    const std::string whole = alnum_key(markdown);
    std::size_t lost = 0;
    for (const pdfmd::TextRun& run : runs) {
        const std::string key = alnum_key(run.text);
        if (text::code_point_count(key) >= 3 && whole.find(key) == std::string::npos) ++lost;
    }
    return lost;
}

float estimate_font_size(std::string_view text, float height) {
    static constexpr std::u32string_view kTallSmall =
        U"bdfhiklt"
        U"бвйфё";
    // The capitals here also count as tall through the uppercase test, so one of them alone gives
    // 0.94.
    static constexpr std::u32string_view kDescenders =
        U"(),;Qgjpqy"
        U"ДЦЩдзруфцщ";
    bool tall = false, descenders = false;
    for_each_code_point(text, [&](char32_t c) {
        tall = tall || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || u_isUUppercase(static_cast<UChar32>(c)) ||
               contains_any(kTallSmall, c);
        descenders = descenders || contains_any(kDescenders, c);
    });
    return height / ((tall ? 0.72f : 0.5f) + (descenders ? 0.22f : 0.0f));
}

std::vector<pdfmd::TextRun> ocr_lines_for_markdown(const std::vector<ScanTextLine>& lines, float median,
                                                   std::uint32_t page) {
    std::vector<pdfmd::TextRun> runs;
    for (const ScanTextLine& line : lines) {
        if (trim(line.text).empty()) continue;
        float size = line_size(line);
        // Raises titles and headings above the page's median so that they stand out by size even
        // when their boxes are low: with a median of 10, a heading estimated at 11 becomes 14. A
        // larger estimate is kept.
        if (line.kind == ScanTextLine::Title) size = std::max(size, 1.8f * median);
        if (line.kind == ScanTextLine::Heading) size = std::max(size, 1.4f * median);
        // Rounds to half points, so near-equal estimates fall together: 11.3 becomes 11.5.
        size = std::round(2.0f * size) / 2.0f;
        runs.push_back(pdfmd::TextRun{line.text, "OCR", line.x0, line.y0, std::max(line.x1 - line.x0, kMinExtent),
                                      std::max(line.y1 - line.y0, kMinExtent), size, page, false});
    }
    return runs;
}

ScanRunCollection collect_scan_runs(const std::vector<pdf::PageEntry>& pages, std::uint64_t generation,
                                    const RecognitionState& results) {
    ScanRunCollection collection;
    // Results of another generation give an empty collection.
    if (results.generation != generation) return collection;
    for (const auto& [index, words] : results.finished_pages) {
        if (index >= pages.size()) continue;
        const pdf::PageEntry entry = reading_entry(pages[index], words);
        const pdf::PageSize size = pdf::page_box_size(entry);
        const auto rules = results.rules.find(index);
        // A page without a rules entry has no recorded skew, and the rotation then changes
        // nothing.
        const float skew = rules == results.rules.end() ? 0.0f : rules->second.skew;
        const float theta = skew * kMinusRadiansPerDegree;
        const PageFrame frame{static_cast<float>(size.width), static_cast<float>(size.height), std::sin(theta),
                              std::cos(theta)};
        const auto page = static_cast<std::uint32_t>(index + 1);

        std::vector<ScanTextLine> kept;
        if (const auto lines = results.lines.find(index); lines != results.lines.end())
            for (const RecognizedLine& line : lines->second)
                if (auto one = kept_line(entry, frame, words, line)) kept.push_back(std::move(*one));

        ScanPageRuns runs;
        runs.page = page;
        if (rules != results.rules.end())
            for (const pdf::PdfRect& rect : rules->second.rects) runs.rules.push_back(rule_rect(rect, page));
        collection.rule_count += runs.rules.size();
        std::vector<float> sizes;
        for (const ScanTextLine& line : kept) sizes.push_back(line_size(line));
        // The median is taken from the plain estimates, before titles and headings are raised.
        runs.runs = ocr_lines_for_markdown(kept, upper_median(std::move(sizes), kNoLineMedian), page);
        // A page goes in even when none of its lines was kept. The export leaves the pages in
        // page_indexes out of the digital conversion, so such a page is not read a second time
        // there.
        collection.pages.push_back(std::move(runs));
        collection.page_indexes.push_back(index);
    }
    return collection;
}

ScanMarkdown render_scan_pages(const std::vector<ScanPageRuns>& pages, std::uint64_t page_count) {
    ScanMarkdown out;
    for (const ScanPageRuns& page : pages) {
        // A page without runs adds nothing, not even its page marker.
        if (page.runs.empty()) continue;
        std::vector<float> sizes;
        for (const pdfmd::TextRun& run : page.runs) sizes.push_back(run.font_size);
        pdfmd::RenderOptions options;
        // The body size comes from this page's own runs, so pages scanned at different text sizes
        // are judged separately.
        if (const float base = upper_median(std::move(sizes), 0.0f); base > 0.0f) options.base_body_size = base;
        options.page_markers = true;
        std::string text = pdfmd::render_markdown(
            page.runs, options, page.rules,
            static_cast<std::uint32_t>(std::min<std::uint64_t>(page_count, UINT32_MAX)));
        // One lost run is tolerated; from two on the page is laid out again from its runs, and its
        // number is kept for the export's log line.
        if (lost_run_count(page.runs, text) >= 2) {
            text = simple_line_layout(page.runs, page.page);
            out.simple_layout_pages.push_back(page.page);
        }
        out.text += trim_end(std::move(text));
        out.text += "\n\n";
    }
    return out;
}

// Writes the page marker and then the runs, grouped into lines from top to bottom. `runs` is taken
// by value because it is sorted here; `line` points into it, so it must not change after the sort.
std::string simple_line_layout(std::vector<pdfmd::TextRun> runs, std::uint32_t page) {
    std::string out = pdfmd::page_marker(page);
    std::ranges::sort(runs, above_then_left);
    std::vector<const pdfmd::TextRun*> line;
    float line_y = 0.0f, line_height = 0.0f;
    const auto write_line = [&] {
        if (line.empty()) return;
        // Runs of one line may differ slightly in y and so arrive out of order along x.
        std::ranges::sort(
            line, [](const pdfmd::TextRun* a, const pdfmd::TextRun* b) { return std::strong_order(a->x, b->x) < 0; });
        std::string text;
        for (const pdfmd::TextRun* run : line) text += (text.empty() ? "" : " ") + run->text;
        out += trim(text) + '\n';
        line.clear();
    };
    bool previous = false;
    for (const pdfmd::TextRun& run : runs) {
        // Compared with the run that opened the line, so small offsets cannot add up. With a line
        // at y 700 and height 12, a run 10 high at y 695 joins (6 >= 5) and one at 693 starts a
        // new line.
        if (previous && std::max(line_height, run.height) * 0.5f >= std::abs(run.y - line_y)) {
            line.push_back(&run);
            continue;
        }
        write_line();
        // After the finished line, a gap wider than the next run's font size becomes a blank line:
        // from y 700 down to a run at y 670 of height 12 the gap is 18, more than a size of 12.
        if (previous && line_y - (run.y + run.height) > run.font_size) out += '\n';
        line.push_back(&run);
        line_y = run.y;
        line_height = run.height;
        previous = true;
    }
    // The loop writes a line only when the next one starts, so the last is still waiting here.
    write_line();
    return out;
}

}  // namespace velkora
