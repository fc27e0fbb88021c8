#include "velkora-app-base/print_dialog.hpp"

#include <gtest/gtest.h>

using namespace velkora;

// The file name the print dialog offers for a PDF file is the document's, its own extension
// left for the dialog's «.pdf».
TEST(PrintDialog, OffersTheDocumentsNameForAFile) {
    const std::pair<const char*, const char*> cases[] = {
        {"печать.pdf", "печать"}, {"черновик", "черновик"}, {"скан.TIFF", "скан"},
        {"акт.v2.pdf", "акт.v2"}, {".pdf", ".pdf"},         {"", ""},
        {"отчёт.", "отчёт"},
    };
    for (const auto& [name, base] : cases) EXPECT_EQ(print_file_base({name, 3}), base) << name;
}

TEST(PrintDialog, HeadingNamesTheDocumentAndItsPages) {
    EXPECT_EQ(print_dialog_heading({"печать.pdf", 3}), "Документ «печать.pdf», страниц: 3");
    EXPECT_EQ(print_dialog_heading({"", 3}), "");
}
