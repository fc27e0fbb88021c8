// Form fields of imported widgets joining the destination's form: unique names (also in
// UTF-16BE), default resources, /NeedAppearances, fields with widgets on other pages, and the
// imports that must leave the form alone. Field names are read back by qpdf.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-pdf/page_import.hpp"

#include "import/import_support.hpp"
#include "test_pdf_builder.hpp"

namespace velkora::pdf {
namespace {

using testing::QpdfJson;
using testing::TempFolder;

// Appends every page of each fixture to `destination`, one after the other.
void append_fixtures(PdfDocument& destination, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const auto source = testing::load_fixture(name);
        ASSERT_TRUE(source) << name;
        const auto imported = import_pages(destination, *source, testing::page_range(0, source->pages.size()),
                                           destination.pages.size());
        ASSERT_OK(imported);
    }
}

// The destination's form dictionary, resolved.
PdfDictionary form_of(const PdfDocument& doc) {
    return testing::resolved_dictionary(doc,
                                        testing::entry(catalog_dictionary(doc).value_or(PdfDictionary{}), "AcroForm"));
}

std::vector<std::string> dictionary_keys(const PdfDocument& doc, const PdfDictionary& dict, std::string_view key) {
    std::vector<std::string> keys;
    for (const auto& entry : testing::resolved_dictionary(doc, testing::entry(dict, key))) keys.push_back(entry.key());
    return keys;
}

TEST(ImportFormFields, ReportlabFieldsGetUniqueNamesAndTheirFonts) {
    auto destination = testing::load_fixture("form-dest.pdf");
    ASSERT_TRUE(destination);
    append_fixtures(*destination, {"form-a.pdf", "form-b.pdf"});
    TempFolder folder;
    const QpdfJson json(testing::write_checked(*destination, folder), folder);
    EXPECT_EQ(json.field_names(), (std::vector<std::string>{"name", "name_2", "name_3"}));

    using testing::entry;
    const PdfDictionary form = form_of(*destination);
    const PdfDictionary resources = testing::resolved_dictionary(*destination, entry(form, "DR"));
    EXPECT_EQ(dictionary_keys(*destination, resources, "Font"), (std::vector<std::string>{"Cour", "Helv"}));
    // Form A's Courier travelled with it as an object of the destination.
    const PdfDictionary fonts = testing::resolved_dictionary(*destination, entry(resources, "Font"));
    const PdfDictionary courier = testing::resolved_dictionary(*destination, entry(fonts, "Cour"));
    EXPECT_EQ(entry(courier, "BaseFont"), PdfObject::make_name("Courier"));
}

TEST(ImportFormFields, HandWrittenFormTwice) {
    // form-handmade.pdf page 1: a widget of "choice" (which holds the value and has a second
    // widget on page 2) and the field-widget "имя" in UTF-16BE; /NeedAppearances true; /DR by
    // reference. Imported twice, then the Courier form, which has no /NeedAppearances.
    auto destination = testing::empty_document();
    for (int round = 0; round < 2; ++round) {
        const auto source = testing::load_fixture("form-handmade.pdf");
        ASSERT_OK(import_pages(*destination, *source, {0}, destination->pages.size()));
    }
    append_fixtures(*destination, {"form-a.pdf"});

    TempFolder folder;
    // The field "имя" takes its appearance string from the source's form, which stays behind with
    // the form's other entries but /DR and /NeedAppearances: poppler reads the copy without one.
    const std::string missing_font = "Syntax Error: Missing 'Tf' operator in field's DA string\n";
    const QpdfJson json(testing::write_checked(*destination, folder, "out.pdf",
                                               "pdftotext: " + missing_font + "pdftotext: " + missing_font +
                                                   "pdftoppm: " + missing_font + "pdftoppm: " + missing_font),
                        folder);
    EXPECT_EQ(json.field_names(), (std::vector<std::string>{"choice", "имя", "choice_2", "имя_2", "name"}));

    using testing::entry;
    const PdfDictionary form = form_of(*destination);
    EXPECT_EQ(entry(form, "NeedAppearances"), PdfObject::make_boolean(true));
    // The /DR held by reference took no part; form A's direct one did.
    EXPECT_EQ(dictionary_keys(*destination, testing::resolved_dictionary(*destination, entry(form, "DR")), "Font"),
              (std::vector<std::string>{"Cour"}));

    // The renamed UTF-16BE field: the suffix in UTF-16BE too.
    const PdfArray fields = testing::array_entry(*destination, form, "Fields");
    ASSERT_EQ(fields.size(), 5U);
    EXPECT_EQ(entry(testing::resolved_dictionary(*destination, fields[3]), "T"),
              PdfObject::make_string(std::string("\xFE\xFF\x04\x38\x04\x3C\x04\x4F\x00_\x00\x32", 12)));

    // "choice" came with both widgets; the one of page 2, which was not imported, has no /P.
    const PdfDictionary choice = testing::resolved_dictionary(*destination, fields[2]);
    const PdfArray kids = testing::array_entry(*destination, choice, "Kids");
    ASSERT_EQ(kids.size(), 2U);
    EXPECT_TRUE(testing::resolved_dictionary(*destination, kids[0]).contains("P"));
    EXPECT_FALSE(testing::resolved_dictionary(*destination, kids[1]).contains("P"));
    EXPECT_EQ(entry(choice, "V"), PdfObject::make_string("parent value"));
}

TEST(ImportFormFields, ImportsWithoutFieldsLeaveTheFormAlone) {
    // links.pdf page 2 holds a direct widget, which stays on its page but brings no field; page 1
    // has no widget at all.
    for (const std::uint64_t page : {0, 1}) {
        auto destination = testing::load_fixture("form-dest.pdf");
        const auto source = testing::load_fixture("links.pdf");
        const auto catalog_before = catalog_dictionary(*destination);
        ASSERT_OK(import_pages(*destination, *source, {page}, 0));
        EXPECT_EQ(catalog_dictionary(*destination), catalog_before) << page;
        const PdfObject form = testing::entry(catalog_before.value_or(PdfDictionary{}), "AcroForm");
        const std::uint32_t form_number = form.reference() ? form.reference()->number : 0;
        ASSERT_NE(form_number, 0U);
        for (const ModifiedObject& changed : modified_objects(*destination))
            EXPECT_NE(changed.number, form_number) << page;
        TempFolder folder;
        testing::write_checked(*destination, folder);
    }
}

TEST(ImportFormFields, TheFieldWalkStopsThirtyTwoParentsUp) {
    // Widget 60 under a chain of 40 fields (20 … 59, each named fN, 59 its parent): 32 steps
    // up reach field 28.
    testing::TestPdf pdf;
    pdf.object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.object(2, "<</Type/Pages/Kids[3 0 R]/Count 1/MediaBox[0 0 100 100]>>");
    pdf.object(3, "<</Type/Page/Parent 2 0 R/Annots[60 0 R]>>");
    for (std::uint32_t field = 20; field < 60; ++field) {
        const std::string parent = field > 20 ? fmt::format("/Parent {} 0 R", field - 1) : "";
        pdf.object(field, fmt::format("<</T(f{}){}/Kids[{} 0 R]>>", field, parent, field + 1));
    }
    pdf.object(60, "<</Type/Annot/Subtype/Widget/FT/Tx/Parent 59 0 R/Rect[0 0 10 10]>>");
    const auto source = testing::load_bytes(pdf.with_table("/Root 1 0 R"));
    auto destination = testing::empty_document();
    ASSERT_OK(import_pages(*destination, *source, {0}, 0));
    const PdfArray fields = testing::array_entry(*destination, form_of(*destination), "Fields");
    ASSERT_EQ(fields.size(), 1U);
    EXPECT_EQ(testing::entry(testing::resolved_dictionary(*destination, fields[0]), "T"),
              PdfObject::make_string("f28"));
}

TEST(ImportFormFields, ADestinationWhoseCatalogIsNoReference) {
    testing::TestPdf pdf;
    pdf.object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>");
    pdf.object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]>>");
    auto destination = testing::load_bytes(pdf.with_table("/Root<</Type/Catalog/Pages 2 0 R>>"));
    const auto source = testing::load_fixture("form-a.pdf");
    const auto imported = import_pages(*destination, *source, {0}, 0);
    ASSERT_FALSE(imported);
    EXPECT_EQ(pdf_error_to_string(imported.error()), "файл повреждён: каталог не ссылка");
}

}  // namespace
}  // namespace velkora::pdf
