// The print dialog, which names the document and offers its name for a PDF file, and the reading
// of what the user chose in it: the destination, the pages and their order, the sheet with its
// printable area, the resolution and the options the print server applies.

#include "print_dialog.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <gtk/gtkunixprint.h>

namespace velkora::shell {
namespace {

constexpr double kDefaultDpi = 300.0;
constexpr std::string_view kPrinterOptionPrefix = "cups-";

// A file printer's PDF path; none for a printer of the print server.
std::optional<std::filesystem::path> output_file(GtkPrinter* printer, GtkPrintSettings* settings) {
    const char* uri = gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI);
    if (!gtk_printer_is_virtual(printer) || uri == nullptr) return std::nullopt;
    char* name = g_filename_from_uri(uri, nullptr, nullptr);
    if (name == nullptr) return std::nullopt;
    std::filesystem::path path(name);
    g_free(name);
    return path;
}

// GTK's ranges are 0-based, both ends included; "all pages" and anything else is every page.
std::optional<std::vector<PageRange>> chosen_ranges(GtkPrintSettings* settings) {
    if (gtk_print_settings_get_print_pages(settings) != GTK_PRINT_PAGES_RANGES) return std::nullopt;
    gint count = 0;
    GtkPageRange* ranges = gtk_print_settings_get_page_ranges(settings, &count);
    std::vector<PageRange> out;
    for (gint i = 0; i < count; ++i) out.push_back({ranges[i].start, ranges[i].end});
    g_free(ranges);
    return out;
}

PrintSheet chosen_sheet(GtkPageSetup* setup, GtkPrintSettings* settings) {
    const int dpi_x = gtk_print_settings_get_resolution_x(settings);
    const int dpi_y = gtk_print_settings_get_resolution_y(settings);
    return {gtk_page_setup_get_paper_width(setup, GTK_UNIT_POINTS),
            gtk_page_setup_get_paper_height(setup, GTK_UNIT_POINTS),
            gtk_page_setup_get_left_margin(setup, GTK_UNIT_POINTS),
            gtk_page_setup_get_top_margin(setup, GTK_UNIT_POINTS),
            gtk_page_setup_get_page_width(setup, GTK_UNIT_POINTS),
            gtk_page_setup_get_page_height(setup, GTK_UNIT_POINTS),
            dpi_x > 0 ? dpi_x : kDefaultDpi,
            dpi_y > 0 ? dpi_y : kDefaultDpi};
}

PageSet chosen_page_set(GtkPrintSettings* settings) {
    switch (gtk_print_settings_get_page_set(settings)) {
        case GTK_PAGE_SET_ODD: return PageSet::Odd;
        case GTK_PAGE_SET_EVEN: return PageSet::Even;
        case GTK_PAGE_SET_ALL: break;
    }
    return PageSet::All;
}

// The print server's names of the order of several pages on one side.
std::string_view number_up_layout(GtkNumberUpLayout layout) {
    switch (layout) {
        case GTK_NUMBER_UP_LAYOUT_LEFT_TO_RIGHT_TOP_TO_BOTTOM: return "lrtb";
        case GTK_NUMBER_UP_LAYOUT_LEFT_TO_RIGHT_BOTTOM_TO_TOP: return "lrbt";
        case GTK_NUMBER_UP_LAYOUT_RIGHT_TO_LEFT_TOP_TO_BOTTOM: return "rltb";
        case GTK_NUMBER_UP_LAYOUT_RIGHT_TO_LEFT_BOTTOM_TO_TOP: return "rlbt";
        case GTK_NUMBER_UP_LAYOUT_TOP_TO_BOTTOM_LEFT_TO_RIGHT: return "tblr";
        case GTK_NUMBER_UP_LAYOUT_TOP_TO_BOTTOM_RIGHT_TO_LEFT: return "tbrl";
        case GTK_NUMBER_UP_LAYOUT_BOTTOM_TO_TOP_LEFT_TO_RIGHT: return "btlr";
        case GTK_NUMBER_UP_LAYOUT_BOTTOM_TO_TOP_RIGHT_TO_LEFT: return "btrl";
    }
    return "lrtb";
}

// The IPP name of a duplex setting; "" when the dialog did not set one.
std::string chosen_sides(GtkPrintSettings* settings) {
    if (!gtk_print_settings_has_key(settings, GTK_PRINT_SETTINGS_DUPLEX)) return {};
    switch (gtk_print_settings_get_duplex(settings)) {
        case GTK_PRINT_DUPLEX_HORIZONTAL: return "two-sided-long-edge";
        case GTK_PRINT_DUPLEX_VERTICAL: return "two-sided-short-edge";
        case GTK_PRINT_DUPLEX_SIMPLEX: break;
    }
    return "one-sided";
}

// The paper's name as the printer's description has it, else its standard name.
std::string chosen_media(GtkPageSetup* setup) {
    GtkPaperSize* paper = gtk_page_setup_get_paper_size(setup);
    if (paper == nullptr) return {};
    const char* ppd_name = gtk_paper_size_get_ppd_name(paper);
    const char* name = ppd_name != nullptr ? ppd_name : gtk_paper_size_get_name(paper);
    return name != nullptr ? name : "";
}

// The printer's own options, kept by the dialog as "cups-" and the option's name, after the
// number of pages on one side and their order when more than one.
std::vector<std::pair<std::string, std::string>> printer_options(GtkPrintSettings* settings) {
    std::vector<std::pair<std::string, std::string>> options;
    if (const gint pages_per_side = gtk_print_settings_get_number_up(settings); pages_per_side > 1) {
        options.emplace_back("number-up", fmt::format("{}", pages_per_side));
        options.emplace_back("number-up-layout", number_up_layout(gtk_print_settings_get_number_up_layout(settings)));
    }
    gtk_print_settings_foreach(
        settings,
        [](const gchar* key, const gchar* value, gpointer data) {
            const std::string_view name(key);
            if (!name.starts_with(kPrinterOptionPrefix) || value == nullptr) return;
            static_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(
                std::string(name.substr(kPrinterOptionPrefix.size())), value);
        },
        &options);
    return options;
}

std::optional<PrintChoice> read_choice(GtkPrintUnixDialog* dialog) {
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
    GtkPageSetup* setup = gtk_print_unix_dialog_get_page_setup(dialog);
    if (printer == nullptr || setup == nullptr) return std::nullopt;
    GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);
    PrintChoice choice;
    if (auto file = output_file(printer, settings)) {
        choice.destination = PrintToFile{std::move(*file)};
    } else {
        choice.destination = PrintToPrinter{gtk_printer_get_name(printer)};
        choice.copies = static_cast<std::uint32_t>(std::max(gtk_print_settings_get_n_copies(settings), 1));
        choice.collate = gtk_print_settings_get_collate(settings) != FALSE;
        choice.sides = chosen_sides(settings);
        choice.media = chosen_media(setup);
        choice.printer_options = printer_options(settings);
    }
    choice.ranges = chosen_ranges(settings);
    choice.page_set = chosen_page_set(settings);
    choice.reverse = gtk_print_settings_get_reverse(settings) != FALSE;
    choice.sheet = chosen_sheet(setup, settings);
    g_object_unref(settings);
    return choice;
}

struct PrintDialogJob {
    PrintDialogDone done;
};

// The file printer offers the document's name with «.pdf» in place of "output.pdf".
void offer_file_name(GtkPrintUnixDialog* dialog, const PrintDialogRequest& request) {
    const std::string base = print_file_base(request);
    if (base.empty()) return;
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME, base.c_str());
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_unix_dialog_set_settings(dialog, settings);
    g_object_unref(settings);
}

// A line above the dialog's pages names the document: the title does too, but a window without a
// title bar (no window manager, a kiosk session) shows no title.
void name_the_document(GtkPrintUnixDialog* dialog, const PrintDialogRequest& request) {
    const std::string heading = print_dialog_heading(request);
    if (heading.empty()) return;
    GtkWidget* label = gtk_label_new(heading.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_widget_set_margin_start(label, 12);
    gtk_widget_set_margin_end(label, 12);
    gtk_widget_set_margin_top(label, 8);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_box_pack_start(GTK_BOX(content), label, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(content), label, 0);
    gtk_widget_show(label);
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PrintDialogJob> job(static_cast<PrintDialogJob*>(data));
    std::optional<PrintChoice> choice;
    if (response == GTK_RESPONSE_OK) choice = read_choice(GTK_PRINT_UNIX_DIALOG(dialog));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    job->done(std::move(choice));
}

}  // namespace

void show_print_dialog(GtkWindow* parent, const PrintDialogRequest& request, PrintDialogDone done) {
    // The title names the document: what prints is the active document, also while a
    // comparison is on the screen.
    GtkWidget* widget = gtk_print_unix_dialog_new(print_dialog_title(request).c_str(), parent);
    auto* dialog = GTK_PRINT_UNIX_DIALOG(widget);
    // The file printer offers PDF only: that is what the program writes. Odd or even sheets and
    // the reverse order are offered for every printer (the page list of a file, the server's
    // job options for a printer); the scale is not offered: each page is fitted to the sheet.
    gtk_print_unix_dialog_set_manual_capabilities(
        dialog, static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_GENERATE_PDF | GTK_PRINT_CAPABILITY_PAGE_SET |
                                                  GTK_PRINT_CAPABILITY_REVERSE));
    gtk_print_unix_dialog_set_support_selection(dialog, FALSE);
    gtk_print_unix_dialog_set_has_selection(dialog, FALSE);
    gtk_print_unix_dialog_set_current_page(dialog, -1);
    gtk_print_unix_dialog_set_embed_page_setup(dialog, TRUE);
    offer_file_name(dialog, request);
    name_the_document(dialog, request);
    gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
    if (parent != nullptr) gtk_window_set_transient_for(GTK_WINDOW(widget), parent);
    g_signal_connect(widget, "response", G_CALLBACK(on_response), new PrintDialogJob{std::move(done)});
    gtk_widget_show(widget);
}

}  // namespace velkora::shell
