// The texts the model reads of the assistant's document: block lines, page and block renderings
// within a budget, the table of contents and the search hits.

#include <algorithm>

#include <fmt/format.h>

#include "velkora-ai/document.hpp"
#include "velkora-text/text.hpp"

namespace velkora::ai {
namespace {

using compare::CompareBlockKind;
using text::code_point_count;

// Appended when a line would pass the budget. Its own characters are not counted, so a cut text
// can run past the budget by the length of this note.
constexpr std::string_view kCutNote = "\n… (обрезано: запросите продолжение через read_pages или read_blocks)\n";

// A paragraph leaves the switch and gets no prefix, the same as a value the switch does not list.
std::string_view kind_prefix(CompareBlockKind kind) {
    switch (kind) {
        case CompareBlockKind::Heading: return "## ";
        case CompareBlockKind::TableRow: return "| ";
        case CompareBlockKind::ListItem: return "- ";
        case CompareBlockKind::Paragraph: break;
    }
    return "";
}

// The first `limit` characters of the text.
std::string_view first_chars(std::string_view text, std::size_t limit) {
    // `offset` counts bytes while `n` counts code points, so the cut falls between characters and
    // does not split a Cyrillic letter. A text shorter than the limit comes back whole. The view
    // points into the argument and must not outlive it.
    std::size_t offset = 0;
    for (std::size_t n = 0; n < limit && offset < text.size(); ++n) text::next_code_point(text, offset);
    return text.substr(0, offset);
}

// Whether the key holds the terms from word `i` on, as the search matches: one term inside the
// key; several with the first ending a key, the middle ones equal, the last beginning one.
bool search_matches_at(const AiBlock& block, std::size_t i, const std::vector<std::string>& terms) {
    // There must be at least one term, since `terms[0]` is read unchecked; search_document returns
    // early when there are none. With three terms and a block of five words, `i` = 2 is the last
    // start that fits, because 2 + 3 = 5.
    const std::size_t n = terms.size();
    if (n == 1) return block.words[i].key.find(terms[0]) != std::string::npos;
    if (i + n > block.words.size()) return false;
    if (!block.words[i].key.ends_with(terms[0])) return false;
    for (std::size_t k = 1; k + 1 < n; ++k) {
        if (block.words[i + k].key != terms[k]) return false;
    }
    return block.words[i + n - 1].key.starts_with(terms[n - 1]);
}

// Joins the matched words and up to kSearchContextWords neighbours on each side, from the words'
// own text and not from the keys used for matching. The comparison before the subtraction keeps
// the unsigned `from` from wrapping when the match is near the start of the block.
std::string search_line(const AiBlock& block, std::size_t i, std::size_t n) {
    const std::size_t from = i > kSearchContextWords ? i - kSearchContextWords : 0;
    const std::size_t to = std::min(block.words.size(), i + n + kSearchContextWords);
    std::string snippet;
    for (std::size_t w = from; w < to; ++w) {
        if (w > from) snippet.push_back(' ');
        snippet += block.words[w].text;
    }
    return fmt::format("{} …{}…", block_label(block), snippet);
}

}  // namespace

// Pages are stored from 0 and shown from 1, while the block number is shown as stored: page 0 with
// number 5 gives "[стр. 1, b5]". render_pages takes page numbers as shown here, so the two have to
// keep the same shift.
std::string block_label(const AiBlock& block) {
    if (block.page) return fmt::format("[стр. {}, b{}]", *block.page + 1, block.number);
    return fmt::format("[b{}]", block.number);
}

std::string block_line(const AiBlock& block) {
    return fmt::format("{} {}{}", block_label(block), kind_prefix(block.kind), block.text);
}

// Adds whole lines until the next would pass the budget, counted in characters and not bytes. With
// budget 100 and 90 used, a line of 10 still fits; its line break makes 101, so the next line is
// replaced by the note. Pointers must not be null.
RenderedBlocks render_block_list(std::span<const AiBlock* const> blocks, std::size_t budget) {
    RenderedBlocks out;
    std::size_t chars = 0;
    const AiBlock* previous = nullptr;
    for (const AiBlock* block : blocks) {
        // The separator appears whenever the page differs from the block just before, so a block
        // without a page between two blocks of page 3 makes that page's separator appear twice. It
        // is counted in `chars` but added without a check of the budget.
        if (block->page && (previous == nullptr || previous->page != block->page)) {
            const std::string separator = fmt::format("\n--- страница {} ---\n", *block->page + 1);
            out.text += separator;
            chars += code_point_count(separator);
        }
        previous = block;
        const std::string line = block_line(*block);
        const std::size_t line_chars = code_point_count(line);
        // A line is never split. If the very first one is too long, the result holds at most a
        // separator and the note.
        if (chars + line_chars > budget) {
            out.text += kCutNote;
            out.truncated = true;
            return out;
        }
        out.text += line;
        out.text.push_back('\n');
        chars += line_chars + 1;
    }
    return out;
}

RenderedBlocks render_document_text(const AiDocument& document, std::size_t budget) {
    std::vector<const AiBlock*> all;
    all.reserve(document.blocks.size());
    for (const AiBlock& block : document.blocks) all.push_back(&block);
    return render_block_list(all, budget);
}

// `from` and `to` are page numbers from 1, both inclusive; 0 is taken as 1, and a `to` below
// `from` gives the single page `from`. For 5 and 3, `first` is 4, `upper` is 5 and `last` is 4.
std::string render_pages(const AiDocument& document, std::uint64_t from, std::uint64_t to, std::size_t budget) {
    const std::uint64_t first = from == 0 ? 0 : from - 1;
    const std::uint64_t upper = std::max(to, from);
    const std::uint64_t last = upper == 0 ? 0 : upper - 1;
    std::vector<std::uint64_t> pending;
    for (const std::uint64_t page : document.pending_pages) {
        if (page >= first && page <= last) pending.push_back(page);
    }
    std::sort(pending.begin(), pending.end());
    // std::unique drops equal neighbours only, so the sort has to come first. The lines made from
    // this list stand before the blocks and are not charged to the budget.
    pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
    std::string out;
    for (const std::uint64_t page : pending) out += fmt::format("(страница {} ещё распознаётся)\n", page + 1);

    std::vector<const AiBlock*> selected;
    for (const AiBlock& block : document.blocks) {
        // A block without a page counts as being on the first page, so a document without pages is
        // read by asking for page 1.
        const std::uint64_t page = block.page.value_or(0);
        if (page >= first && page <= last) selected.push_back(&block);
    }
    if (selected.empty()) return out + "На этих страницах текста нет.";
    return out + render_block_list(selected, budget).text;
}

// Numbers are indexes into `document.blocks`; those past the end are skipped silently. The order
// asked for and any repeats are kept, so 4, 2, 4 renders three blocks.
std::string render_blocks_by_number(const AiDocument& document, std::span<const std::uint64_t> numbers,
                                    std::size_t budget) {
    std::vector<const AiBlock*> selected;
    for (const std::uint64_t number : numbers) {
        if (number < document.blocks.size()) selected.push_back(&document.blocks[number]);
    }
    if (selected.empty()) return "Таких блоков нет.";
    return render_block_list(selected, budget).text;
}

std::string document_info_text(const AiDocument& document) {
    std::string out = fmt::format("Документ «{}», страниц {}, блоков {}.\n", document.name, document.page_count,
                                  document.blocks.size());
    std::optional<std::uint64_t> listed_page;
    for (const AiBlock& block : document.blocks) {
        // A page is represented by its first block even when that is not a heading, so pages
        // without headings still appear. A heading that opens a page gives one line, not two.
        const bool new_page = block.page && (!listed_page || *listed_page != *block.page);
        if (block.kind != CompareBlockKind::Heading && !new_page) continue;
        out += fmt::format("{} {}\n", block_label(block), first_chars(block.text, kTocSnippetChars));
        if (block.page) listed_page = block.page;
    }
    return out;
}

// Gives at most one hit per block, for the first matching word, in document order. The limit is
// tested before a block is searched, so `max_hits` of 0 returns nothing.
std::vector<AiSearchHit> search_document(const AiDocument& document, std::string_view query, std::size_t max_hits) {
    std::vector<AiSearchHit> hits;
    const std::vector<std::string> terms = query_terms(query);
    if (terms.empty()) return hits;
    for (const AiBlock& block : document.blocks) {
        if (hits.size() >= max_hits) break;
        for (std::size_t i = 0; i < block.words.size(); ++i) {
            if (!search_matches_at(block, i, terms)) continue;
            hits.push_back({block.number, search_line(block, i, terms.size())});
            break;
        }
    }
    return hits;
}

}  // namespace velkora::ai
