#pragma once
// The print dialog as the core sees it: what the shell shows it with, and what the user chose
// there (a printer or a PDF file, the pages, the sheet and the job's options). The shell's
// show_print_dialog (shell.hpp) answers one PrintChoice, or none when the user cancelled.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace velkora {

struct PrintDialogRequest {
    std::string name;  // the document's file name; the job's title
    std::uint64_t page_count = 0;
    friend bool operator==(const PrintDialogRequest&, const PrintDialogRequest&) = default;
};

// The dialog's title, which names the document it prints: "Печать — «{name}»", "Печать" for a
// document without a file name.
std::string print_dialog_title(const PrintDialogRequest& request);

// The line at the top of the dialog that names the document and its pages, seen also where the
// window has no title bar: "Документ «{name}», страниц: {n}"; "" without a file name.
std::string print_dialog_heading(const PrintDialogRequest& request);

// The name the dialog offers for printing to a PDF file, without the extension that the dialog
// adds: the document's file name without its last extension ("акт.pdf" and "акт.tiff" give
// "акт", "черновик" stays); a name whose only dot is its first character is its own base; ""
// without a file name.
std::string print_file_base(const PrintDialogRequest& request);

// Pages as the dialog gives them: 0-based, both ends included, either end may be the larger.
struct PageRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    friend bool operator==(const PageRange&, const PageRange&) = default;
};

// The sheet the pages go on, in points (1/72 inch) from its top-left corner, its orientation
// applied, and the device's resolution in dots per inch.
struct PrintSheet {
    double width = 0.0;
    double height = 0.0;
    double printable_x = 0.0;
    double printable_y = 0.0;
    double printable_width = 0.0;
    double printable_height = 0.0;
    double dpi_x = 300.0;
    double dpi_y = 300.0;
    friend bool operator==(const PrintSheet&, const PrintSheet&) = default;
};

// An A4 portrait sheet (210 × 297 mm) printable to its edges, at `dpi` both ways.
PrintSheet a4_sheet(double dpi);

struct PrintToPrinter {
    std::string name;  // the system's print queue
    friend bool operator==(const PrintToPrinter&, const PrintToPrinter&) = default;
};

struct PrintToFile {
    std::filesystem::path path;  // a PDF file, replaced when it exists
    friend bool operator==(const PrintToFile&, const PrintToFile&) = default;
};

// Which of the pages go out: all of them, or only the first, third, … ("odd") or the second,
// fourth, … ("even") of the sheets printed.
enum class PageSet { All, Odd, Even };

struct PrintChoice {
    std::variant<PrintToPrinter, PrintToFile> destination;
    std::optional<std::vector<PageRange>> ranges;  // none: every page
    PageSet page_set = PageSet::All;
    bool reverse = false;  // the last sheet first
    PrintSheet sheet = a4_sheet(300.0);
    // Left to the printing system: the pages are sent once each.
    std::uint32_t copies = 1;
    bool collate = false;
    std::string sides;  // "one-sided", "two-sided-long-edge", "two-sided-short-edge"; "" as set up
    std::string media;  // the paper's name for the printer; "" as set up
    // The printer's own options (name, value) as its settings name them.
    std::vector<std::pair<std::string, std::string>> printer_options;
    friend bool operator==(const PrintChoice&, const PrintChoice&) = default;
};

// Called once with the choice, or none when the dialog was cancelled or could not be shown.
using PrintDialogDone = std::function<void(std::optional<PrintChoice>)>;

}  // namespace velkora
