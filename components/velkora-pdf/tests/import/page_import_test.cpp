// Page import: where the new pages go, repeated pages, refusals, and what becomes of each kind of
// annotation (links of every destination kind, popups and replies, direct annotations).

#include "velkora-pdf/page_import.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-pdf/writer.hpp"

#include "import/import_support.hpp"
#include "test_pdf_builder.hpp"

namespace velkora::pdf {
namespace {

using testing::array_entry;
using testing::entry;
using testing::resolved_dictionary;
using testing::stored_dictionary;
using testing::TestPdf;

// Pages whose widths tell them apart, under an intermediate /Pages node when `nested`.
std::unique_ptr<PdfDocument> widths_document(const std::vector<int>& widths, bool nested = false) {
    TestPdf pdf;
    std::string kids;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const std::uint32_t number = 10 + static_cast<std::uint32_t>(i);
        kids += fmt::format("{} 0 R ", number);
        pdf.object(number, fmt::format("<</Type/Page/Parent {} 0 R/MediaBox[0 0 {} 100]>>", nested ? 3 : 2, widths[i]));
    }
    pdf.object(1, "<</Type/Catalog/Pages 2 0 R>>");
    if (nested) {
        pdf.object(2, fmt::format("<</Type/Pages/Kids[3 0 R]/Count {}>>", widths.size()));
        pdf.object(3, fmt::format("<</Type/Pages/Parent 2 0 R/Kids[{}]/Count {}/Rotate 90>>", kids, widths.size()));
    } else {
        pdf.object(2, fmt::format("<</Type/Pages/Kids[{}]/Count {}>>", kids, widths.size()));
    }
    return testing::load_bytes(pdf.with_table("/Root 1 0 R"));
}

std::vector<int> widths(const PdfDocument& doc) {
    std::vector<int> out;
    for (const PageEntry& page : doc.pages) out.push_back(static_cast<int>(page.media_box.x1));
    return out;
}

TEST(ImportPages, NewPagesGoBeforeThePositionInRequestOrder) {
    struct Case {
        std::vector<std::uint64_t> indices;
        std::uint64_t at;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{0}, 0, {1, 100, 200, 300}},        {{2, 0}, 1, {100, 3, 1, 200, 300}}, {{1}, 3, {100, 200, 300, 2}},
        {{1, 1}, 99, {100, 200, 300, 2, 2}}, {{}, 0, {100, 200, 300}},
    };
    for (const Case& c : cases) {
        auto destination = widths_document({100, 200, 300}, true);
        const auto source = widths_document({1, 2, 3});
        const auto imported = import_pages(*destination, *source, c.indices, c.at);
        ASSERT_OK(imported);
        EXPECT_EQ(widths(*destination), c.expected) << c.at;
        EXPECT_EQ(imported->new_pages.size(), c.indices.size());
        // Flat afterwards, even when nothing came: every page a kid of the root, the rotation
        // it inherited held by the page itself.
        const PdfArray kids = array_entry(*destination, stored_dictionary(*destination, {2, 0}), "Kids");
        ASSERT_EQ(kids.size(), c.expected.size());
        for (std::size_t i = 0; i < kids.size(); ++i) {
            EXPECT_EQ(kids[i], PdfObject::make_reference(destination->pages[i].object_id));
            EXPECT_EQ(entry(resolved_dictionary(*destination, kids[i]), "Parent"), PdfObject::make_reference({2, 0}));
        }
        for (const PageEntry& page : destination->pages) {
            const bool old = page.media_box.x1 >= 100;
            EXPECT_EQ(page.rotate, old ? 90 : 0);
        }
    }
}

TEST(ImportPages, NewPageNumbersComeFirstAndARepeatedPageMapsToItsLastCopy) {
    auto destination = testing::empty_document();
    const auto source = testing::load_fixture("links.pdf");
    ASSERT_TRUE(destination && source);
    const std::uint32_t first = *next_object_number(*destination) + 1;
    const auto imported = import_pages(*destination, *source, {1, 0, 1}, 0);
    ASSERT_OK(imported);
    const std::vector<ObjectId> expected = {{first, 0}, {first + 1, 0}, {first + 2, 0}};
    EXPECT_EQ(imported->new_pages, expected);
    const PageMap map = {{ObjectId{4, 0}, ObjectId{first + 2, 0}}, {ObjectId{3, 0}, ObjectId{first + 1, 0}}};
    EXPECT_EQ(imported->page_map, map);

    // The two copies of page 2 are separate page objects; what they use is copied once.
    EXPECT_EQ(entry(stored_dictionary(*destination, {first, 0}), "Contents"),
              entry(stored_dictionary(*destination, {first + 2, 0}), "Contents"));
    // Page 1's link to page 2 goes to the later copy.
    const PdfArray annots = array_entry(*destination, stored_dictionary(*destination, {first + 1, 0}), "Annots");
    ASSERT_GE(annots.size(), 2U);
    const PdfArray dest = array_entry(*destination, resolved_dictionary(*destination, annots[1]), "Dest");
    ASSERT_FALSE(dest.empty());
    EXPECT_EQ(dest.front(), PdfObject::make_reference({first + 2, 0}));

    testing::TempFolder folder;
    testing::write_checked(*destination, folder);
}

TEST(ImportPages, RefusesAMissingPageBeforeStoringAnything) {
    auto destination = testing::empty_document();
    const auto source = widths_document({1, 2, 3});
    const auto imported = import_pages(*destination, *source, {0, 7, 1}, 0);
    ASSERT_FALSE(imported);
    EXPECT_EQ(pdf_error_to_string(imported.error()), "страницы с номером 7 нет: в документе 3 стр.");
    EXPECT_TRUE(modified_objects(*destination).empty());
}

// One line per annotation of a page: the subtype, "direct" for a direct one, and the destination
// (new page numbers shown as "pN", N counted from 1 in the destination) or the action type.
std::vector<std::string> describe_annotations(const PdfDocument& doc, std::size_t page_index) {
    std::vector<std::string> lines;
    const PdfArray annots = array_entry(doc, page_dictionary(doc, page_index).value_or(PdfDictionary{}), "Annots");
    auto page_name = [&](const PdfObject& value) {
        for (std::size_t i = 0; i < doc.pages.size(); ++i)
            if (value.reference() && *value.reference() == doc.pages[i].object_id) return fmt::format("p{}", i + 1);
        std::string text;
        write_object(value, text);
        return text;
    };
    for (const PdfObject& element : annots) {
        const PdfDictionary dict = resolved_dictionary(doc, element);
        std::string line = entry(dict, "Subtype").name() ? *entry(dict, "Subtype").name() : "?";
        if (!element.reference()) line += " direct";
        EXPECT_EQ(page_name(entry(dict, "P")), fmt::format("p{}", page_index + 1)) << line;
        EXPECT_FALSE(dict.contains("StructParent")) << line;
        if (const PdfArray dest = array_entry(doc, dict, "Dest"); !dest.empty()) {
            line += " [" + page_name(dest.front());
            for (std::size_t i = 1; i < dest.size(); ++i) {
                line += " ";
                write_object(dest[i], line);
            }
            line += "]";
        }
        if (dict.contains("A")) {
            const PdfObject type = entry(resolved_dictionary(doc, entry(dict, "A")), "S");
            line += " " + (type.name() ? *type.name() : std::string("?"));
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(ImportPages, LinksFollowTheirPagesOrAreDropped) {
    // links.pdf page 1: a reply to the named link, an explicit link to page 2, a named one to page
    // 2, a named one to page 3, a web link, an old-style name to page 2, an unknown name, a note,
    // its popup, a direct square. Page 2 (its /Annots by reference): a link back to page 1 and a
    // direct widget.
    struct Case {
        std::vector<std::uint64_t> indices;
        std::vector<std::vector<std::string>> pages;
    };
    const std::vector<std::string> first_page_with_second = {"Text",     "Link [p2 /XYZ 0 792 0]", "Link [p2 /Fit]",
                                                             "Link URI", "Link [p2 /Fit]",         "Text",
                                                             "Popup",    "Square direct"};
    const Case cases[] = {
        {{0, 1}, {first_page_with_second, {"Link direct [p1 /Fit]", "Widget direct"}}},
        {{1}, {{"Widget direct"}}},
        {{0}, {{"Text", "Link URI", "Text", "Popup", "Square direct"}}},
    };
    for (const Case& c : cases) {
        auto destination = testing::empty_document();
        const auto source = testing::load_fixture("links.pdf");
        ASSERT_TRUE(destination && source);
        ASSERT_OK(import_pages(*destination, *source, c.indices, 0));
        for (std::size_t page = 0; page < c.pages.size(); ++page)
            EXPECT_EQ(describe_annotations(*destination, page), c.pages[page]) << c.indices.size() << " " << page;
        EXPECT_FALSE(page_dictionary(*destination, 0).value_or(PdfDictionary{}).contains("StructParents"));
        testing::TempFolder folder;
        testing::write_checked(*destination, folder);
    }
}

TEST(ImportPages, AnnotationsReferredToByOthersKeepOneObject) {
    // The reply (listed first) refers to the named link through /IRT, the popup to its note
    // through /Parent: each reference meets the annotation the page lists, as the import made it.
    auto destination = testing::empty_document();
    const auto source = testing::load_fixture("links.pdf");
    ASSERT_OK(import_pages(*destination, *source, {0, 1}, 0));
    const PdfArray annots = array_entry(*destination, page_dictionary(*destination, 0).value_or(PdfDictionary{}),
                                        "Annots");
    ASSERT_EQ(annots.size(), 8U);
    auto stored = [&](std::size_t i) { return resolved_dictionary(*destination, annots[i]); };
    EXPECT_EQ(entry(stored(0), "IRT"), annots[2]);
    EXPECT_FALSE(stored(2).contains("A"));
    EXPECT_TRUE(stored(2).contains("Dest"));
    EXPECT_EQ(entry(stored(6), "Parent"), annots[5]);
    EXPECT_EQ(entry(stored(5), "Popup"), annots[6]);
}

}  // namespace
}  // namespace velkora::pdf
