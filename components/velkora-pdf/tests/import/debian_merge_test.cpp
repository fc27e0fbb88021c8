// Merging and extracting real pdfTeX documents (Debian's shared-mime-info and libtasn1 manuals:
// hyperref outlines, a /Names /Dests tree, /GoTo links to string names, web links) the way the
// page operations do it, checked with qpdf, mutool and pdftotext against the sources.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-pdf/outline.hpp"
#include "velkora-pdf/page_import.hpp"

#include "import/import_support.hpp"

namespace velkora::pdf {
namespace {

using nlohmann::json;
using testing::MutoolOutlineItem;
using testing::page_range;
using testing::QpdfJson;
using testing::TempFolder;

constexpr int kUriLink = -1;     // a link that leaves the document
constexpr int kBrokenLink = -2;  // a link whose destination qpdf's objects do not lead to a page

// Every name of a name tree as qpdf's JSON holds it.
void collect_names(const QpdfJson& file, const json& node, std::map<std::string, json>& names, int depth = 0) {
    const json dict = file.resolve(node);
    if (depth > 40 || !dict.is_object()) return;
    if (dict.contains("/Names")) {
        const json pairs = file.resolve(dict["/Names"]);
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) names[pairs[i]] = pairs[i + 1];
    }
    if (dict.contains("/Kids"))
        for (const json& kid : file.resolve(dict["/Kids"])) collect_names(file, kid, names, depth + 1);
}

// The zero-based page each link of each page leads to, read from qpdf's JSON independently of
// our reader: kUriLink for a web link, kBrokenLink when nothing leads to a page.
std::vector<std::vector<int>> link_targets(const QpdfJson& file) {
    std::map<std::string, json> names;
    const json catalog = file.object(file.root()["qpdf"][1]["trailer"]["value"]["/Root"]);
    if (catalog.contains("/Names")) {
        const json trees = file.resolve(catalog["/Names"]);
        if (trees.contains("/Dests")) collect_names(file, trees["/Dests"], names);
    }
    auto page_of = [&](json dest) {
        for (int step = 0; step < 4; ++step) {
            dest = file.resolve(dest);
            if (dest.is_string() && names.contains(dest)) dest = names[dest];
            else if (dest.is_object() && dest.contains("/D")) dest = dest["/D"];
            else break;
        }
        if (!dest.is_array() || dest.empty()) return kBrokenLink;
        const auto& pages = file.pages();
        const auto found = std::find(pages.begin(), pages.end(), dest[0].get<std::string>());
        return found == pages.end() ? kBrokenLink : static_cast<int>(found - pages.begin());
    };
    std::vector<std::vector<int>> targets;
    for (std::size_t page = 0; page < file.pages().size(); ++page) {
        std::vector<int>& links = targets.emplace_back();
        for (const json& annotation : file.annotations(page)) {
            if (annotation.value("/Subtype", "") != "/Link") continue;
            if (annotation.contains("/Dest")) {
                links.push_back(page_of(annotation["/Dest"]));
                continue;
            }
            const json action = file.resolve(annotation.value("/A", json()));
            if (action.is_object() && action.value("/S", "") == "/URI") links.push_back(kUriLink);
            else if (action.is_object() && action.value("/S", "") == "/GoTo") links.push_back(page_of(action["/D"]));
            else links.push_back(kBrokenLink);
        }
    }
    return targets;
}

// What the links of source pages [first, end) become when only those pages are copied to the
// front of a document and then moved by `offset`: links to other pages disappear.
std::vector<std::vector<int>> expected_links(const std::vector<std::vector<int>>& source, int first, int end,
                                             int offset) {
    std::vector<std::vector<int>> out;
    for (int page = first; page < end; ++page) {
        std::vector<int>& links = out.emplace_back();
        for (const int target : source[static_cast<std::size_t>(page)]) {
            if (target == kUriLink) links.push_back(kUriLink);
            else if (target >= first && target < end) links.push_back(target - first + offset);
        }
    }
    return out;
}

// mutool's outline of a source restricted to pages [first, end) and shifted: an item outside
// keeps its place (without a page) only when something below it is kept.
std::vector<MutoolOutlineItem> expected_outline(const std::vector<MutoolOutlineItem>& items, int first, int end,
                                                int shift, int indent) {
    std::vector<MutoolOutlineItem> out;
    for (std::size_t i = 0; i < items.size();) {
        // The item and its descendants: the items after it that are deeper.
        std::size_t next = i + 1;
        while (next < items.size() && items[next].depth > items[i].depth) ++next;
        const std::vector<MutoolOutlineItem> below(items.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                                   items.begin() + static_cast<std::ptrdiff_t>(next));
        const auto kept = expected_outline(below, first, end, shift, indent);
        const bool inside = items[i].page > first && items[i].page <= end;
        if (inside || !kept.empty()) {
            out.push_back({items[i].depth + indent, items[i].title, inside ? items[i].page - first + shift : 0});
            out.insert(out.end(), kept.begin(), kept.end());
        }
        i = next;
    }
    return out;
}

std::string text_of(const std::string& path, int first = 0, int last = 0) {
    std::vector<std::string> args{"pdftotext", "-q"};
    if (first) args.insert(args.end(), {"-f", std::to_string(first), "-l", std::to_string(last)});
    args.insert(args.end(), {path, "-"});
    return testing::run_tool(args).output;
}

const std::vector<std::string> kManuals = {"shared-mime-info-spec.pdf", "libtasn1.pdf"};

TEST(MergeDocuments, TwoManualsWithOutlinesAndLinks) {
    auto merged = testing::empty_document();
    std::vector<OutlineItem> outline;
    for (const std::string& name : kManuals) {
        const auto source = testing::load_fixture(name);
        ASSERT_TRUE(source);
        const auto imported = import_pages(*merged, *source, page_range(0, source->pages.size()), merged->pages.size());
        ASSERT_OK(imported);
        outline.push_back(OutlineItem{encode_text_string(name.substr(0, name.rfind('.'))),
                                      remap_outline_items(collect_outline(*source), imported->page_map),
                                      imported->new_pages.front()});
    }
    ASSERT_OK(write_outline(*merged, outline));
    TempFolder folder;
    const std::string path = testing::write_checked(*merged, folder);
    ASSERT_EQ(merged->pages.size(), 53U);

    std::vector<MutoolOutlineItem> outline_expected;
    std::string text_expected;
    std::vector<std::vector<int>> links_expected;
    int offset = 0;
    for (const std::string& name : kManuals) {
        const std::string source = testing::fixture_path(name);
        const auto pages = static_cast<int>(testing::load_fixture(name)->pages.size());
        outline_expected.push_back({0, name.substr(0, name.rfind('.')), offset + 1});
        const auto below = expected_outline(testing::mutool_outline(source), 0, pages, offset, 1);
        outline_expected.insert(outline_expected.end(), below.begin(), below.end());
        text_expected += text_of(source);
        const auto links = expected_links(link_targets(QpdfJson(source, folder)), 0, pages, offset);
        links_expected.insert(links_expected.end(), links.begin(), links.end());
        offset += pages;
    }
    EXPECT_EQ(testing::mutool_outline(path), outline_expected);
    EXPECT_EQ(text_of(path), text_expected);

    const QpdfJson result(path, folder);
    EXPECT_EQ(link_targets(result), links_expected);
    // Internal links hold a direct page destination and no action; web links keep theirs.
    int internal = 0, web = 0;
    for (std::size_t page = 0; page < result.pages().size(); ++page) {
        for (const json& annotation : result.annotations(page)) {
            if (annotation.contains("/Dest")) {
                ++internal;
                EXPECT_FALSE(annotation.contains("/A"));
            } else {
                ++web;
                EXPECT_EQ(result.resolve(annotation["/A"]).value("/S", ""), "/URI");
            }
        }
    }
    EXPECT_EQ(internal, 77);
    EXPECT_EQ(web, 3);
}

TEST(ExtractPages, PageRangesOfTheLibtasn1Manual) {
    // Pages 5 to 8 keep part of the outline and lose both links of page 7, which lead further
    // on; pages 3 to 8 add the table of contents, whose links lead both inside and outside.
    const std::string source_path = testing::fixture_path("libtasn1.pdf");
    TempFolder folder;
    const QpdfJson source_json(source_path, folder);
    const auto source_outline = testing::mutool_outline(source_path);
    std::size_t kept_in_all = 0;
    for (const auto& [first, end] : {std::pair{4, 8}, std::pair{2, 8}}) {
        const auto source = testing::load_fixture("libtasn1.pdf");
        auto extracted = testing::empty_document();
        const auto imported = import_pages(*extracted, *source, page_range(first, end), 0);
        ASSERT_OK(imported);
        const auto outline = remap_outline_items(collect_outline(*source), imported->page_map);
        ASSERT_FALSE(outline.empty());
        ASSERT_OK(write_outline(*extracted, outline));
        const std::string path = testing::write_checked(*extracted, folder, fmt::format("pages-{}.pdf", first));

        const auto outline_expected = expected_outline(source_outline, first, end, 0, 0);
        EXPECT_EQ(testing::mutool_outline(path), outline_expected) << first;
        EXPECT_LT(outline_expected.size(), source_outline.size());

        const auto links_expected = expected_links(link_targets(source_json), first, end, 0);
        EXPECT_EQ(link_targets(QpdfJson(path, folder)), links_expected) << first;
        std::size_t kept = 0, in_source = 0;
        for (const auto& links : links_expected) kept += links.size();
        for (int page = first; page < end; ++page)
            in_source += source_json.annotations(static_cast<std::size_t>(page)).size();
        EXPECT_LT(kept, in_source) << first;  // some pointed outside the pages
        kept_in_all += kept;
        EXPECT_EQ(text_of(path), text_of(source_path, first + 1, end)) << first;
    }
    EXPECT_GT(kept_in_all, 0U);
}

}  // namespace
}  // namespace velkora::pdf
