/*
 * Tests the copying of pages and the objects they reach from one in-memory PDF into another. Each
 * test gets a fresh three-page source and an empty target, edits the source, and then either calls
 * copy_value directly or runs the import helper. The helper needs its order: target numbers for
 * all pages are preset first, the page dictionaries are copied next, and copy_object_graph then
 * copies what they referred to. State passes between these steps through the ObjectCopier's
 * preset, copied and pending members. Tests that import pages end by writing the target whole and
 * letting qpdf judge it.
 */
#include "velkora-pdf/copier.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-pdf/document_writer.hpp"
#include "velkora-pdf/new_file.hpp"

#include "document_support.hpp"

namespace velkora::pdf {
namespace {

using testing::name;
using testing::object_dictionary;
using testing::open_pdf;
using testing::qpdf_check;
using testing::qpdf_check_is_clean;
using testing::ref;
using testing::TempFolder;

// The elements of an initializer_list are const, so each value is copied out of it; only the
// finished dictionary is moved.
PdfObject dictionary(std::initializer_list<std::pair<const char*, PdfObject>> entries) {
    PdfDictionary dict;
    for (const auto& [key, value] : entries) dict.insert(key, value);
    return PdfObject::make_dictionary(std::move(dict));
}

// Copies source pages into an empty target the way page import does: numbers reserved and
// preset for the pages, each page copied without its /Parent, the graph copied, then the target's
// page tree set to the copies. Answers the copies' ids.
std::vector<ObjectId> import(ObjectCopier& copier, const std::vector<std::uint32_t>& pages) {
    std::vector<ObjectId> targets;
    for (const std::uint32_t page : pages) {
        // Every page gets its number before any page is copied, so a link from an earlier page to
        // a later one already finds the later page's target.
        const ObjectId target{next_object_number(copier.target).value(), 0};
        copier.preset.emplace(ObjectId{page, 0}, target);
        targets.push_back(target);
    }
    PdfArray kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        PdfDictionary page = object_dictionary(copier.source, pages[i]);
        // The source's /Parent points into the source's page tree, which must not come along with
        // the page.
        page.erase("Parent");
        PdfDictionary copy = copy_dictionary(copier, page);
        // This 2 is a number of the target, so it goes in after copy_dictionary; put in earlier,
        // it would be taken for source object 2 and mapped.
        copy.insert("Parent", ref(2));
        set_object(copier.target, targets[i].number, 0, PdfObject::make_dictionary(copy));
        kids.push_back(PdfObject::make_reference(targets[i]));
    }
    // Until now the copies only hold references to numbers handed out for them; this call stores
    // the objects behind those numbers in the target.
    copy_object_graph(copier);
    // Taken before the dictionary below is built, because its braced list is evaluated left to
    // right and kids is already moved from when /Count is reached.
    const std::int64_t count = static_cast<std::int64_t>(kids.size());
    set_object(copier.target, 2, 0,
               dictionary({{"Type", name("Pages")},
                           {"Kids", PdfObject::make_array(std::move(kids))},
                           {"Count", PdfObject::make_integer(count)}}));
    // The page table is a separate member of the document, so it is rebuilt from the new tree.
    copier.target.pages = build_page_table(copier.target).value();
    return targets;
}

// The target written whole must satisfy qpdf.
void expect_target_writes_cleanly(const PdfDocument& target, std::size_t pages) {
    auto written = write_full_document(target);
    ASSERT_OK(written);
    TempFolder folder;
    const std::string path = folder.write("target.pdf", *written);
    const auto check = qpdf_check(path);
    EXPECT_TRUE(qpdf_check_is_clean(check)) << check.output;
    // qpdf_page_count answers -1 for a file qpdf cannot read, so that case also fails here as a
    // wrong count.
    EXPECT_EQ(testing::qpdf_page_count(path), static_cast<int>(pages));
}

class CopierTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Pages 3, 5, 7 with contents 4, 6, 8.
        source_ = open_pdf(write_blank_pages_pdf({{100, 100}, {200, 200}, {300, 300}}));
        target_ = open_pdf(write_empty_pdf());
        // A fatal failure in SetUp keeps the test body from running, so the tests may dereference
        // both pointers without checking.
        ASSERT_TRUE(source_ && target_);
    }
    // Reads the page as it now stands and stores it whole with the one key set, so several calls
    // for one page add up. A number that holds no dictionary would become one with only this key.
    void change_page(std::uint32_t number, const char* key, PdfObject value) {
        PdfDictionary page = object_dictionary(*source_, number);
        page.insert(key, std::move(value));
        set_object(*source_, number, 0, PdfObject::make_dictionary(std::move(page)));
    }

    std::unique_ptr<PdfDocument> source_;
    std::unique_ptr<PdfDocument> target_;
};

TEST_F(CopierTest, PagesSharingAContentStreamShareOneCopy) {
    // Page 5 now draws with page 3's content stream, object 4, in place of its own object 6.
    change_page(5, "Contents", ref(4));
    ObjectCopier copier(*source_, *target_);
    const auto pages = import(copier, {3, 5});
    const PdfDictionary first = object_dictionary(*target_, pages[0].number);
    const PdfDictionary second = object_dictionary(*target_, pages[1].number);
    ASSERT_TRUE(dict_get(first, "Contents")->reference());
    EXPECT_EQ(*dict_get(first, "Contents"), *dict_get(second, "Contents"));
    // Only the shared stream counts: the two pages have their numbers from preset and are not
    // listed in copied.
    EXPECT_EQ(copier.copied.size(), 1u);
    expect_target_writes_cleanly(*target_, 2);
}

TEST_F(CopierTest, ObjectsReferringToEachOtherAreCopiedOnceEach) {
    // Numbers 20 and up stay clear of the source's own objects, whose pages and contents end at 8.
    set_object(*source_, 20, 0, dictionary({{"Next", ref(21)}, {"Name", name("A")}}));
    set_object(*source_, 21, 0, dictionary({{"Next", ref(20)}, {"Name", name("B")}}));
    change_page(3, "Loop", ref(20));
    ObjectCopier copier(*source_, *target_);
    const auto pages = import(copier, {3});
    const ObjectId a = *dict_get(object_dictionary(*target_, pages[0].number), "Loop")->reference();
    const PdfDictionary copy_a = object_dictionary(*target_, a.number);
    const ObjectId b = *dict_get(copy_a, "Next")->reference();
    // Closes the loop: page to a, a to b, and b back to the same a. A second copy of object 20
    // would show up here as a different number.
    EXPECT_EQ(*dict_get(object_dictionary(*target_, b.number), "Next"), PdfObject::make_reference(a));
    EXPECT_EQ(*dict_get(copy_a, "Name"), name("A"));
    EXPECT_EQ(copier.copied.size(), 3u);  // the two and the page's content stream
    expect_target_writes_cleanly(*target_, 1);
}

TEST_F(CopierTest, AnnotationsPointingAtPagesLeftBehindLoseThemAndLinksFollowCopiedPages) {
    const auto rect = rect_array({0, 0, 10, 10});
    // 20: a widget on page 3 whose /P names page 7 (not copied); 21: a text annotation likewise;
    // 22: a link to page 5 (copied); 23: a widget whose /P names its own page 3.
    set_object(*source_, 20, 0,
               dictionary({{"Type", name("Annot")},
                           {"Subtype", name("Widget")},
                           {"Rect", rect},
                           {"FT", name("Tx")},
                           {"T", PdfObject::make_string("f")},
                           {"P", ref(7)}}));
    set_object(*source_, 21, 0,
               dictionary({{"Type", name("Annot")}, {"Subtype", name("Text")}, {"Rect", rect}, {"P", ref(7)}}));
    set_object(*source_, 22, 0,
               dictionary({{"Type", name("Annot")},
                           {"Subtype", name("Link")},
                           {"Rect", rect},
                           {"Dest", PdfObject::make_array({ref(5), name("Fit")})}}));
    set_object(*source_, 23, 0,
               dictionary({{"Type", name("Annot")},
                           {"Subtype", name("Widget")},
                           {"Rect", rect},
                           {"FT", name("Tx")},
                           {"T", PdfObject::make_string("g")},
                           {"P", ref(3)}}));
    // The order of this array is the order in which the copies are checked below: index 0 is
    // object 20 and index 3 is object 23.
    change_page(3, "Annots", PdfObject::make_array({ref(20), ref(21), ref(22), ref(23)}));

    ObjectCopier copier(*source_, *target_);
    const auto pages = import(copier, {3, 5});
    const PdfArray annots = *dict_get(object_dictionary(*target_, pages[0].number), "Annots")->array();
    ASSERT_EQ(annots.size(), 4u);
    auto annot = [&](std::size_t i) { return object_dictionary(*target_, annots[i].reference()->number); };
    // A widget loses the whole /P entry when its page is left behind, while the text annotation in
    // the next check keeps the key with a null value.
    EXPECT_FALSE(dict_contains_key(annot(0), "P"));
    EXPECT_EQ(*dict_get(annot(1), "P"), PdfObject());
    // Page 5 was imported second, so its copy is pages[1]; the rest of the destination array must
    // come through unchanged.
    EXPECT_EQ(*dict_get(annot(2), "Dest"), PdfObject::make_array({PdfObject::make_reference(pages[1]), name("Fit")}));
    EXPECT_EQ(*dict_get(annot(3), "P"), PdfObject::make_reference(pages[0]));
    // Page 7 was never dragged along.
    EXPECT_EQ(target_->pages.size(), 2u);
    expect_target_writes_cleanly(*target_, 2);
}

TEST_F(CopierTest, MissingObjectsBecomeNullWithoutTakingANumber) {
    change_page(3, "Gone", ref(60));
    change_page(3, "Tree", ref(2));  // the source's page-tree root
    ObjectCopier copier(*source_, *target_);
    // Asking for the number also takes it, which is why the last check expects before + 1 and not
    // before. With 10 here the second call must give 11; each reference that took a number would
    // raise that by one.
    const std::uint32_t before = next_object_number(*target_).value();
    // Three kinds of reference that must not be followed: 60 does not exist, 2 is the page-tree
    // root and 7 is a page with no preset target.
    const PdfObject copy = copy_value(copier, PdfObject::make_array({ref(60), ref(2), ref(7)}));
    EXPECT_EQ(copy, PdfObject::make_array({PdfObject(), PdfObject(), PdfObject()}));
    EXPECT_TRUE(copier.pending.empty());
    EXPECT_EQ(next_object_number(*target_).value(), before + 1);
}

TEST_F(CopierTest, NumbersAreHandedOutDepthFirstAndCopiedLastFoundFirst) {
    set_object(*source_, 20, 0, dictionary({{"Child", ref(22)}}));
    set_object(*source_, 21, 0, PdfObject::make_integer(21));
    set_object(*source_, 22, 0, PdfObject::make_integer(22));
    ObjectCopier copier(*source_, *target_);
    // This call uses up a number itself, so the copier's first one is the next after it.
    const std::uint32_t first = next_object_number(*target_).value() + 1;
    const PdfObject copy = copy_value(copier, dictionary({{"A", ref(20)}, {"B", ref(21)}}));
    // Both references have their numbers although nothing has been copied yet. Had 20 been
    // followed at once, its child 22 would have taken first + 1 and 21 would have got first + 2.
    EXPECT_EQ(copy, dictionary({{"A", ref(first)}, {"B", ref(first + 1)}}));
    copy_object_graph(copier);
    // 21 came off the stack first; 20 then met 22, which got the next number.
    EXPECT_EQ(*load_object(*target_, first + 1, 0), PdfObject::make_integer(21));
    EXPECT_EQ(*load_object(*target_, first, 0), dictionary({{"Child", ref(first + 2)}}));
    EXPECT_EQ(*load_object(*target_, first + 2, 0), PdfObject::make_integer(22));
}

TEST_F(CopierTest, StreamBodiesAreCopiedAsStored) {
    const std::string compressed = testing::zlib_compress("0 0 m 10 10 l S");
    PdfDictionary dict = object_dictionary(*source_, 4);
    dict.insert("Filter", name("FlateDecode"));
    // Replaces page 3's content stream with a compressed body whose dictionary names the matching
    // filter.
    set_object(*source_, 4, 0, PdfObject::make_stream(PdfStream{dict, compressed}));
    ObjectCopier copier(*source_, *target_);
    const auto pages = import(copier, {3});
    const ObjectId contents = *dict_get(object_dictionary(*target_, pages[0].number), "Contents")->reference();
    const auto copied = load_object(*target_, contents.number, 0);
    ASSERT_OK(copied);
    // Compares the stored bytes, so a body that was inflated on the way would differ.
    EXPECT_EQ(copied->stream()->data, compressed);
    expect_target_writes_cleanly(*target_, 1);
}

}  // namespace
}  // namespace velkora::pdf
