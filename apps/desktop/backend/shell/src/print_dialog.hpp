#pragma once
// The system's print dialog (GtkPrintUnixDialog), modal over the window: a printer of the print
// server or "Print to File" as a PDF, all pages or page ranges, never a selection or the current
// page. Copies and collation are left to the printer, so the program sends each page once. Main
// thread only.

#include <gtk/gtk.h>

#include "velkora-app-base/print_dialog.hpp"

namespace velkora::shell {

// Shows the dialog and answers `done` once, on the main thread: the choice when the user prints,
// none when the dialog is cancelled or closed.
void show_print_dialog(GtkWindow* parent, const PrintDialogRequest& request, PrintDialogDone done);

}  // namespace velkora::shell
