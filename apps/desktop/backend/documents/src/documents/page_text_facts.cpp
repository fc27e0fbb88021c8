// What page classification reads of a page in full: its words and picture placements from one
// interpretation of its content. Pages that show the same content streams with the same
// resources read the same, so each such content is read once: documents joined from copies of
// one file, or repeating one page, share them.

#include <functional>
#include <optional>
#include <unordered_map>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/text_layer.hpp"

#include "documents/page_readings.hpp"
#include "documents/page_reads.hpp"

namespace velkora {
namespace {

using FactsOrError = std::expected<PageTextFacts, pdf::PdfError>;

pdf::PdfRect rect_of(const pdf::Box& box) { return {box.x0, box.y0, box.x1, box.y1}; }

// Everything an interpretation of a page reads: its content streams and its resources.
struct PageContentIdentity {
    std::vector<pdf::ObjectId> streams;
    pdf::PdfDictionary resources;
    friend bool operator==(const PageContentIdentity&, const PageContentIdentity&) = default;
};

std::optional<PageContentIdentity> content_identity(const pdf::PdfDocument& document, std::uint64_t page) {
    auto streams = pdf::page_content_ids(document, page);
    if (!streams) return std::nullopt;
    auto resources = pdf::page_resources(document, page);
    if (!resources) return std::nullopt;
    return PageContentIdentity{std::move(*streams), std::move(*resources)};
}

std::size_t hash_streams(const std::vector<pdf::ObjectId>& streams) {
    std::size_t hash = streams.size();
    for (const pdf::ObjectId& id : streams) hash = hash * 1000003U ^ std::hash<pdf::ObjectId>{}(id);
    return hash;
}

}  // namespace

bool has_own_text_layer(const pdf::PdfDocument& document, std::uint64_t page) {
    return pdf::page_has_own_text_layer(document, page).value_or(false);
}

FactsOrError read_page_facts(const pdf::PdfDocument& document, std::uint64_t page) {
    VELKORA_TRY(auto scan, pdf::page_word_boxes(document, page));
    PageTextFacts facts;
    facts.words.reserve(scan.words.size());
    for (const pdf::PageWordBox& word : scan.words) facts.words.push_back({rect_of(word.bbox), word.invisible});
    facts.pictures.reserve(scan.image_bounds.size());
    for (const pdf::Box& box : scan.image_bounds) facts.pictures.push_back(rect_of(box));
    facts.own_text_layer = has_own_text_layer(document, page);
    return facts;
}

std::vector<std::uint64_t> first_pages_with_same_content(const pdf::PdfDocument& document) {
    const std::uint64_t count = document.pages.size();
    std::vector<std::optional<PageContentIdentity>> identities(count);
    read_pages(count, [&](std::size_t i) { identities[i] = content_identity(document, i); });
    std::vector<std::uint64_t> first(count);
    std::unordered_multimap<std::size_t, std::uint64_t> seen;
    for (std::uint64_t i = 0; i < count; ++i) {
        first[i] = i;
        if (!identities[i]) continue;
        const std::size_t hash = hash_streams(identities[i]->streams);
        const auto [begin, end] = seen.equal_range(hash);
        for (auto it = begin; it != end; ++it)
            if (*identities[it->second] == *identities[i]) {
                first[i] = it->second;
                break;
            }
        if (first[i] == i) seen.emplace(hash, i);
    }
    return first;
}

PageClassification classify_pages_by_words(const pdf::PdfDocument& document) {
    const std::vector<std::uint64_t> first = first_pages_with_same_content(document);
    std::vector<std::uint64_t> distinct;
    for (std::uint64_t i = 0; i < first.size(); ++i)
        if (first[i] == i) distinct.push_back(i);
    std::vector<std::optional<FactsOrError>> facts(first.size());
    read_pages(distinct.size(), [&](std::size_t k) { facts[distinct[k]] = read_page_facts(document, distinct[k]); });
    return classify_pages(document.pages, [&](std::uint64_t page) { return *facts[first[page]]; });
}

}  // namespace velkora
